// The main configuration file MORVANE.DAT: one MainConfigRecord of 8316 bytes and
// nothing else. The utilities read only DataPath from it; the installer fills it all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/result.h"
#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// One archive or file type the board handles; the commands are DOS command lines
// that may hold the markers "@F", "@I" and "@J", which the board fills in.
struct ArchiverEntry {
  std::uint8_t Enabled{};          // 0 or 1
  ShortText<3> Extension{};        // file name extension, such as "ZIP"
  ShortText<25> ScanCommand{};     // virus scan command
  ShortText<25> GifCommand{};      // picture check command
  ShortText<25> TypeCode{};        // a code of the form "/" and a digit
  ShortText<25> PackCommand{};     // command that adds files to an archive
  ShortText<25> UnpackCommand{};   // command that extracts files
  ShortText<25> TestCommand{};     // command that tests an archive
  ShortText<25> CommentCommand{};  // command that sets an archive's comment
  Le16 Value187{};
};

static_assert(sizeof(ArchiverEntry) == 189);
static_assert(kIsRecord<ArchiverEntry>);
// clang-format off
MORVANE_LAYOUT(ArchiverEntry,
  MORVANE_FIELD(ArchiverEntry, Enabled, 0),
  MORVANE_FIELD(ArchiverEntry, Extension, 1),
  MORVANE_FIELD(ArchiverEntry, ScanCommand, 5),
  MORVANE_FIELD(ArchiverEntry, GifCommand, 31),
  MORVANE_FIELD(ArchiverEntry, TypeCode, 57),
  MORVANE_FIELD(ArchiverEntry, PackCommand, 83),
  MORVANE_FIELD(ArchiverEntry, UnpackCommand, 109),
  MORVANE_FIELD(ArchiverEntry, TestCommand, 135),
  MORVANE_FIELD(ArchiverEntry, CommentCommand, 161),
  MORVANE_FIELD(ArchiverEntry, Value187, 187));
// clang-format on

// A named set of account settings, in the forms of the user record's fields.
struct AccessProfile {
  ShortText<25> Name{};        // the profile's name
  std::uint8_t Level1{};       // a level, 0 to 255
  std::uint8_t Level2{};       // a second level, 0 to 255
  FlagLetterSet ARFlags{};     // AR flags
  OptionSet<4> OptionFlags{};  // numbered account options
  FlagLetterSet AFFlags{};     // AF flags
  Le16 Value40{};
  Le16 Value42{};
  Le32 Value44{};
  Le16 Value48{};
  std::uint8_t Value50{};
  std::array<std::uint8_t, 2> Spare51{};  // spare, kept zero
  ShortText<8> StartMenu{};               // the menu file an account of this profile starts in
};

static_assert(sizeof(AccessProfile) == 62);
static_assert(kIsRecord<AccessProfile>);
// clang-format off
MORVANE_LAYOUT(AccessProfile,
  MORVANE_FIELD(AccessProfile, Name, 0),
  MORVANE_FIELD(AccessProfile, Level1, 26),
  MORVANE_FIELD(AccessProfile, Level2, 27),
  MORVANE_FIELD(AccessProfile, ARFlags, 28),
  MORVANE_FIELD(AccessProfile, OptionFlags, 32),
  MORVANE_FIELD(AccessProfile, AFFlags, 36),
  MORVANE_FIELD(AccessProfile, Value40, 40),
  MORVANE_FIELD(AccessProfile, Value42, 42),
  MORVANE_FIELD(AccessProfile, Value44, 44),
  MORVANE_FIELD(AccessProfile, Value48, 48),
  MORVANE_FIELD(AccessProfile, Value50, 50),
  MORVANE_SPARE(AccessProfile, Spare51, 51),
  MORVANE_FIELD_ROLE(AccessProfile, StartMenu, 53, kFileName));
// clang-format on

// The record of the activity file zlog.dat; the main record holds one too.
struct ActivityRecord {
  ShortText<8> Date{};           // a date MM/DD/YY
  std::array<Le16, 5> Value9{};  // entries 0 to 4
  Le16 Value19{};
  Le16 Value21{};
  Le16 Value23{};
  Le16 Value25{};
  Le16 Value27{};
  Le16 Value29{};
  Le16 Value31{};
  Le32 Value33{};
  Le32 Value37{};
  Le32 Value41{};
  Le32 Value45{};
};

static_assert(sizeof(ActivityRecord) == 49);
static_assert(kIsRecord<ActivityRecord>);
// clang-format off
MORVANE_LAYOUT(ActivityRecord,
  MORVANE_FIELD(ActivityRecord, Date, 0),
  MORVANE_FIELD(ActivityRecord, Value9, 9),
  MORVANE_FIELD(ActivityRecord, Value19, 19),
  MORVANE_FIELD(ActivityRecord, Value21, 21),
  MORVANE_FIELD(ActivityRecord, Value23, 23),
  MORVANE_FIELD(ActivityRecord, Value25, 25),
  MORVANE_FIELD(ActivityRecord, Value27, 27),
  MORVANE_FIELD(ActivityRecord, Value29, 29),
  MORVANE_FIELD(ActivityRecord, Value31, 31),
  MORVANE_FIELD(ActivityRecord, Value33, 33),
  MORVANE_FIELD(ActivityRecord, Value37, 37),
  MORVANE_FIELD(ActivityRecord, Value41, 41),
  MORVANE_FIELD(ActivityRecord, Value45, 45));
// clang-format on

// One of the eight level tables, indexed by a level 0 to 255.
using LevelTable = std::array<Le16, 256>;
static_assert(sizeof(LevelTable) == 512);

// The one record of MORVANE.DAT. Fields whose purpose lies with the board carry their
// kind and offset as name; every field keeps its place because the board reads it all.
struct MainConfigRecord {
  ShortText<79> DataPath{};   // data directory, ending in a backslash
  ShortText<79> MiscPath{};   // miscellaneous directory
  ShortText<79> MenusPath{};  // menu directory
  ShortText<79> LogsPath{};   // log directory
  ShortText<79> MsgsPath{};   // message directory
  ShortText<79> TextPath{};   // text directory
  ShortText<79> TempPath{};   // temporary directory
  ShortText<79> ArcsPath{};   // archive, virus and picture utilities
  ShortText<79> ProtPath{};   // file transfer protocol utilities
  ShortText<80> BbsName{};    // the board's name
  ShortText<12> BbsPhone{};   // the board's phone number, NNN-NNN-NNNN
  ShortText<30> SysopName{};  // the system operator's name
  Le16 Value845{};
  Le16 Value847{};
  Le16 Value849{};
  Le16 Value851{};
  Le16 Value853{};
  std::uint8_t Value855{};
  std::uint8_t Value856{};
  ShortText<20> SysopPassword{};   // the sysop password
  ShortText<20> Password878{};     // a password, empty by default
  ShortText<20> SystemPassword{};  // the system password
  Le16 Value920{};
  Le16 Value922{};
  Le16 Value924{};
  Le16 Value926{};
  Le32 Value928{};            // a line speed in bits per second
  Le32 Value932{};            // a line speed in bits per second
  ShortText<20> Access936{};  // access condition
  Le16 Value957{};
  Le16 Value959{};
  Le16 Value961{};
  Le16 Value963{};
  std::array<std::uint8_t, 1> Spare965{};  // spare, kept zero
  std::uint8_t Value966{};
  ShortText<20> Access967{};  // access condition
  std::uint8_t Value988{};
  std::uint8_t Value989{};
  std::uint8_t Value990{};
  std::uint8_t Value991{};
  std::uint8_t Value992{};
  Le16 Value993{};
  ShortText<8> Date995{};                   // a date MM/DD/YY
  std::array<std::uint8_t, 4> Spare1004{};  // spare, kept zero
  std::uint8_t Value1008{};
  std::uint8_t Value1009{};
  std::uint8_t Value1010{};
  std::uint8_t Value1011{};
  Le16 Value1012{};
  std::array<ShortText<20>, 19> AccessList{};  // access conditions; entry k (1..19) at [k - 1]
  std::uint8_t Value1413{};
  std::uint8_t Value1414{};
  std::uint8_t Value1415{};
  std::uint8_t Value1416{};
  std::uint8_t Value1417{};
  std::uint8_t Value1418{};
  std::uint8_t Value1419{};
  std::uint8_t Value1420{};
  std::uint8_t Value1421{};
  std::uint8_t Value1422{};
  std::uint8_t Value1423{};
  std::uint8_t Value1424{};
  Le16 Value1425{};
  Le16 Value1427{};
  std::uint8_t Value1429{};
  std::uint8_t Value1430{};
  std::uint8_t Value1431{};
  std::uint8_t Value1432{};
  std::uint8_t Value1433{};
  std::uint8_t Value1434{};
  std::uint8_t Value1435{};
  std::uint8_t Value1436{};
  std::uint8_t Value1437{};
  std::uint8_t Value1438{};
  std::uint8_t Value1439{};
  std::uint8_t Value1440{};
  std::uint8_t Value1441{};
  std::uint8_t Value1442{};
  std::uint8_t Value1443{};
  std::uint8_t Value1444{};
  std::uint8_t Value1445{};
  std::uint8_t Value1446{};
  std::uint8_t Value1447{};
  std::uint8_t Value1448{};
  std::uint8_t Value1449{};
  std::uint8_t Value1450{};
  std::uint8_t Value1451{};
  std::uint8_t Value1452{};
  Le16 Value1453{};
  Le16 Value1455{};
  Le16 Value1457{};
  Le16 Value1459{};
  std::uint8_t Value1461{};
  std::uint8_t Value1462{};
  std::uint8_t Value1463{};
  std::array<ArchiverEntry, 8> Archivers{};  // archive and file types; entry k (1..8) at [k - 1]
  ShortText<80> Text2976{};
  ShortText<80> Text3057{};
  ShortText<80> Text3138{};
  std::uint8_t Value3219{};
  std::uint8_t Value3220{};
  std::uint8_t Value3221{};
  std::uint8_t Value3222{};
  std::uint8_t Value3223{};
  std::uint8_t Value3224{};
  std::uint8_t Value3225{};
  ShortText<10> DeviceName{};  // a DOS device name
  Le16 Value3237{};
  Le16 Value3239{};
  std::uint8_t Value3241{};
  std::uint8_t Value3242{};
  std::array<AccessProfile, 11> AccessProfiles{};  // account profiles 0 to 10
  ShortText<8> StartMenu{};                        // name of a menu file
  ShortText<8> BulletinFile{};                     // a file name of up to 8 characters
  std::array<std::uint8_t, 14> Spare3943{};        // spare, kept zero
  std::uint8_t Value3957{};
  std::array<LevelTable, 8> LevelTables{};  // table t (1..8) at [t - 1], indexed by level
  ShortText<8> Date8054{};                  // a date MM/DD/YY
  std::uint8_t Value8063{};
  std::uint8_t Value8064{};
  Le32 Value8065{};
  Le16 Value8069{};
  Le16 Value8071{};
  Le16 Value8073{};
  Le16 Value8075{};
  ActivityRecord Activity{};  // one activity record, as in zlog.dat
  Le16 Value8126{};
  std::uint8_t Value8128{};
  std::uint8_t Value8129{};
  std::uint8_t Value8130{};
  ShortText<79> AttachPath{};  // directory of files attached to messages
  ShortText<79> SwapPath{};    // swap directory
  Le16 Value8291{};
  Le16 Value8293{};
  Le16 Value8295{};
  std::array<std::uint8_t, 19> Spare8297{};  // spare, kept zero
};

static_assert(sizeof(MainConfigRecord) == 8316);
static_assert(kIsRecord<MainConfigRecord>);
// clang-format off
MORVANE_LAYOUT(MainConfigRecord,
  MORVANE_PATH(MainConfigRecord, DataPath, 0),
  MORVANE_PATH(MainConfigRecord, MiscPath, 80),
  MORVANE_PATH(MainConfigRecord, MenusPath, 160),
  MORVANE_PATH(MainConfigRecord, LogsPath, 240),
  MORVANE_PATH(MainConfigRecord, MsgsPath, 320),
  MORVANE_PATH(MainConfigRecord, TextPath, 400),
  MORVANE_PATH(MainConfigRecord, TempPath, 480),
  MORVANE_PATH(MainConfigRecord, ArcsPath, 560),
  MORVANE_PATH(MainConfigRecord, ProtPath, 640),
  MORVANE_FIELD(MainConfigRecord, BbsName, 720),
  MORVANE_FIELD(MainConfigRecord, BbsPhone, 801),
  MORVANE_FIELD(MainConfigRecord, SysopName, 814),
  MORVANE_FIELD(MainConfigRecord, Value845, 845),
  MORVANE_FIELD(MainConfigRecord, Value847, 847),
  MORVANE_FIELD(MainConfigRecord, Value849, 849),
  MORVANE_FIELD(MainConfigRecord, Value851, 851),
  MORVANE_FIELD(MainConfigRecord, Value853, 853),
  MORVANE_FIELD(MainConfigRecord, Value855, 855),
  MORVANE_FIELD(MainConfigRecord, Value856, 856),
  MORVANE_PASSWORD(MainConfigRecord, SysopPassword, 857),
  MORVANE_PASSWORD(MainConfigRecord, Password878, 878),
  MORVANE_PASSWORD(MainConfigRecord, SystemPassword, 899),
  MORVANE_FIELD(MainConfigRecord, Value920, 920),
  MORVANE_FIELD(MainConfigRecord, Value922, 922),
  MORVANE_FIELD(MainConfigRecord, Value924, 924),
  MORVANE_FIELD(MainConfigRecord, Value926, 926),
  MORVANE_FIELD(MainConfigRecord, Value928, 928),
  MORVANE_FIELD(MainConfigRecord, Value932, 932),
  MORVANE_FIELD(MainConfigRecord, Access936, 936),
  MORVANE_FIELD(MainConfigRecord, Value957, 957),
  MORVANE_FIELD(MainConfigRecord, Value959, 959),
  MORVANE_FIELD(MainConfigRecord, Value961, 961),
  MORVANE_FIELD(MainConfigRecord, Value963, 963),
  MORVANE_SPARE(MainConfigRecord, Spare965, 965),
  MORVANE_FIELD(MainConfigRecord, Value966, 966),
  MORVANE_FIELD(MainConfigRecord, Access967, 967),
  MORVANE_FIELD(MainConfigRecord, Value988, 988),
  MORVANE_FIELD(MainConfigRecord, Value989, 989),
  MORVANE_FIELD(MainConfigRecord, Value990, 990),
  MORVANE_FIELD(MainConfigRecord, Value991, 991),
  MORVANE_FIELD(MainConfigRecord, Value992, 992),
  MORVANE_FIELD(MainConfigRecord, Value993, 993),
  MORVANE_FIELD_ROLE(MainConfigRecord, Date995, 995, kDate),
  MORVANE_SPARE(MainConfigRecord, Spare1004, 1004),
  MORVANE_FIELD(MainConfigRecord, Value1008, 1008),
  MORVANE_FIELD(MainConfigRecord, Value1009, 1009),
  MORVANE_FIELD(MainConfigRecord, Value1010, 1010),
  MORVANE_FIELD(MainConfigRecord, Value1011, 1011),
  MORVANE_FIELD(MainConfigRecord, Value1012, 1012),
  MORVANE_FIELD(MainConfigRecord, AccessList, 1014),
  MORVANE_FIELD(MainConfigRecord, Value1413, 1413),
  MORVANE_FIELD(MainConfigRecord, Value1414, 1414),
  MORVANE_FIELD(MainConfigRecord, Value1415, 1415),
  MORVANE_FIELD(MainConfigRecord, Value1416, 1416),
  MORVANE_FIELD(MainConfigRecord, Value1417, 1417),
  MORVANE_FIELD(MainConfigRecord, Value1418, 1418),
  MORVANE_FIELD(MainConfigRecord, Value1419, 1419),
  MORVANE_FIELD(MainConfigRecord, Value1420, 1420),
  MORVANE_FIELD(MainConfigRecord, Value1421, 1421),
  MORVANE_FIELD(MainConfigRecord, Value1422, 1422),
  MORVANE_FIELD(MainConfigRecord, Value1423, 1423),
  MORVANE_FIELD(MainConfigRecord, Value1424, 1424),
  MORVANE_FIELD(MainConfigRecord, Value1425, 1425),
  MORVANE_FIELD(MainConfigRecord, Value1427, 1427),
  MORVANE_FIELD(MainConfigRecord, Value1429, 1429),
  MORVANE_FIELD(MainConfigRecord, Value1430, 1430),
  MORVANE_FIELD(MainConfigRecord, Value1431, 1431),
  MORVANE_FIELD(MainConfigRecord, Value1432, 1432),
  MORVANE_FIELD(MainConfigRecord, Value1433, 1433),
  MORVANE_FIELD(MainConfigRecord, Value1434, 1434),
  MORVANE_FIELD(MainConfigRecord, Value1435, 1435),
  MORVANE_FIELD(MainConfigRecord, Value1436, 1436),
  MORVANE_FIELD(MainConfigRecord, Value1437, 1437),
  MORVANE_FIELD(MainConfigRecord, Value1438, 1438),
  MORVANE_FIELD(MainConfigRecord, Value1439, 1439),
  MORVANE_FIELD(MainConfigRecord, Value1440, 1440),
  MORVANE_FIELD(MainConfigRecord, Value1441, 1441),
  MORVANE_FIELD(MainConfigRecord, Value1442, 1442),
  MORVANE_FIELD(MainConfigRecord, Value1443, 1443),
  MORVANE_FIELD(MainConfigRecord, Value1444, 1444),
  MORVANE_FIELD(MainConfigRecord, Value1445, 1445),
  MORVANE_FIELD(MainConfigRecord, Value1446, 1446),
  MORVANE_FIELD(MainConfigRecord, Value1447, 1447),
  MORVANE_FIELD(MainConfigRecord, Value1448, 1448),
  MORVANE_FIELD(MainConfigRecord, Value1449, 1449),
  MORVANE_FIELD(MainConfigRecord, Value1450, 1450),
  MORVANE_FIELD(MainConfigRecord, Value1451, 1451),
  MORVANE_FIELD(MainConfigRecord, Value1452, 1452),
  MORVANE_FIELD(MainConfigRecord, Value1453, 1453),
  MORVANE_FIELD(MainConfigRecord, Value1455, 1455),
  MORVANE_FIELD(MainConfigRecord, Value1457, 1457),
  MORVANE_FIELD(MainConfigRecord, Value1459, 1459),
  MORVANE_FIELD(MainConfigRecord, Value1461, 1461),
  MORVANE_FIELD(MainConfigRecord, Value1462, 1462),
  MORVANE_FIELD(MainConfigRecord, Value1463, 1463),
  MORVANE_FIELD(MainConfigRecord, Archivers, 1464),
  MORVANE_FIELD(MainConfigRecord, Text2976, 2976),
  MORVANE_FIELD(MainConfigRecord, Text3057, 3057),
  MORVANE_FIELD(MainConfigRecord, Text3138, 3138),
  MORVANE_FIELD(MainConfigRecord, Value3219, 3219),
  MORVANE_FIELD(MainConfigRecord, Value3220, 3220),
  MORVANE_FIELD(MainConfigRecord, Value3221, 3221),
  MORVANE_FIELD(MainConfigRecord, Value3222, 3222),
  MORVANE_FIELD(MainConfigRecord, Value3223, 3223),
  MORVANE_FIELD(MainConfigRecord, Value3224, 3224),
  MORVANE_FIELD(MainConfigRecord, Value3225, 3225),
  MORVANE_FIELD(MainConfigRecord, DeviceName, 3226),
  MORVANE_FIELD(MainConfigRecord, Value3237, 3237),
  MORVANE_FIELD(MainConfigRecord, Value3239, 3239),
  MORVANE_FIELD(MainConfigRecord, Value3241, 3241),
  MORVANE_FIELD(MainConfigRecord, Value3242, 3242),
  MORVANE_FIELD(MainConfigRecord, AccessProfiles, 3243),
  MORVANE_FIELD_ROLE(MainConfigRecord, StartMenu, 3925, kFileName),
  MORVANE_FIELD_ROLE(MainConfigRecord, BulletinFile, 3934, kFileName),
  MORVANE_SPARE(MainConfigRecord, Spare3943, 3943),
  MORVANE_FIELD(MainConfigRecord, Value3957, 3957),
  MORVANE_FIELD(MainConfigRecord, LevelTables, 3958),
  MORVANE_FIELD_ROLE(MainConfigRecord, Date8054, 8054, kDate),
  MORVANE_FIELD(MainConfigRecord, Value8063, 8063),
  MORVANE_FIELD(MainConfigRecord, Value8064, 8064),
  MORVANE_FIELD(MainConfigRecord, Value8065, 8065),
  MORVANE_FIELD(MainConfigRecord, Value8069, 8069),
  MORVANE_FIELD(MainConfigRecord, Value8071, 8071),
  MORVANE_FIELD(MainConfigRecord, Value8073, 8073),
  MORVANE_FIELD(MainConfigRecord, Value8075, 8075),
  MORVANE_FIELD(MainConfigRecord, Activity, 8077),
  MORVANE_FIELD(MainConfigRecord, Value8126, 8126),
  MORVANE_FIELD(MainConfigRecord, Value8128, 8128),
  MORVANE_FIELD(MainConfigRecord, Value8129, 8129),
  MORVANE_FIELD(MainConfigRecord, Value8130, 8130),
  MORVANE_PATH(MainConfigRecord, AttachPath, 8131),
  MORVANE_PATH(MainConfigRecord, SwapPath, 8211),
  MORVANE_FIELD(MainConfigRecord, Value8291, 8291),
  MORVANE_FIELD(MainConfigRecord, Value8293, 8293),
  MORVANE_FIELD(MainConfigRecord, Value8295, 8295),
  MORVANE_SPARE(MainConfigRecord, Spare8297, 8297));
// clang-format on

using MainConfigFile = RecordFile<MainConfigRecord>;

// Reads record 0 of MORVANE.DAT in the current directory. A file that cannot be opened
// is the run-time error report at its open; a file shorter than one record is error 100.
void LoadMainConfig(MainConfigRecord& config);
// As LoadMainConfig, but a file that is not there gives the open's DOS error number
// for a caller that answers it itself; a file that is there but cannot be opened (no
// regular file, an I/O error) is still the run-time error report at its open, and a
// short file error 100.
host::Status TryLoadMainConfig(MainConfigRecord& config);
// Creates (or empties) morvane.dat in the current directory and writes the record as
// its record 0; any failure is the run-time error report.
void SaveMainConfig(const MainConfigRecord& config);

// A data file's DOS name: the data directory followed directly by the file's name, with
// no separator added, so an empty data path names the current directory.
std::string DataFilePath(std::string_view dataPath, std::string_view name);
std::string DataFilePath(const ShortText<79>& dataPath, std::string_view name);

}  // namespace morvane::records
