/*
 * Builds the default main configuration inside the install state and writes it out, followed by
 * the conference names. WriteMainConfigFiles drives the work: FillMainConfig takes the directories
 * already stored in the state, adds the fixed defaults, passwords and dates, and the finished
 * record is saved. The record stays in state.mainConfig, where later writers such as
 * WriteNetworkFile read it. The filling functions take password settings as they find them, so
 * CheckPasswordSettings has to run first if a bad one is to stop the creation.
 */
#include "setup/default_main_config.h"

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "host/dos_text.h"
#include "host/failure.h"
#include "records/main_config.h"
#include "setup/dates.h"
#include "setup/file_names.h"

namespace morvane::setup {

namespace {

using records::AccessProfile;
using records::ArchiverEntry;
using records::MainConfigRecord;

constexpr std::size_t kPathLength = 79;

constexpr std::size_t kPasswordLength = 20;  // the password fields' capacity
constexpr const char* kSysopPasswordSetting = "MORVANE_SYSOP_PASSWORD";
constexpr const char* kSystemPasswordSetting = "MORVANE_SYSTEM_PASSWORD";

// A password setting as the board stores it: letters in upper case, as the defaults
// are, since the board compares what a caller types upper-cased.
std::string Setting(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  // Null means unset. A variable that is set but empty goes on to the next line and yields an
  // empty password, not the fallback; PasswordFault reports that case.
  if (value == nullptr) return std::string(fallback);
  return host::DosUpper(value);
}

// Why the board cannot use a password setting, or nothing. The value itself is never
// part of the answer: it is a secret.
std::optional<std::string> PasswordFault(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view password = value;
  // A board without a password is a mistake, said so as for an empty drive setting.
  if (password.empty()) return std::string(name) + " is set but empty";
  // Exactly 20 characters pass, 21 are refused.
  if (password.size() > kPasswordLength) {
    return std::string(name) + " is longer than " + std::to_string(kPasswordLength) + " characters";
  }
  for (const char c : password) {
    // The test works whether plain char is signed or not: byte 0xE9 is either negative, below the
    // space, or 233, above the tilde. The space itself is accepted.
    if (c < ' ' || c > '~') return std::string(name) + " holds a character outside printable ASCII";
  }
  return std::nullopt;
}

void SetPath(records::ShortText<kPathLength>& field, const std::string& dir) {
  field.Set(dir);  // cut to the field's 79 characters
}

// Rows of kArchivers are initialised by position. The eight text fields share one type, so the
// compiler would not notice two of them changing places.
struct ArchiverDefaults {
  std::uint8_t enabled;
  std::string_view extension, scan, gif, type, pack, unpack, test, comment;
};

// Row k becomes config.Archivers[k], so the place of a row is part of the data.
constexpr ArchiverDefaults kArchivers[8] = {
    {1, "ZIP", "SCAN /NOMEM @F", "GIFFER @F /R:640X480,16", "/1", "PKZIP -aex @F @I",
     "PKUNZIP @F @I", "PKUNZIP -t @F", "PKZIP @F -z < @J"},
    {0, "LZH", "SCAN @F", "", "/4", "LHARC a @F @I", "LHARC e @F @I", "LHARC t @F", ""},
    {0, "GIF", "SCAN @F", "GIFFER @F /R:320X200,16", "", "", "", "", ""},
    {1, "ARJ", "SCAN /NOMEM @F", "GIFFER /R:640X480,16", "/5", "ARJ a @F @I", "ARJ e @F @I",
     "ARJ t @F", "ARJ c @F -z@J"},
    // "None" in the three characters of the extension keeps "Non".
    {0, "None", "", "", "", "", "", "", ""},
    {0, "None", "", "", "", "", "", "", ""},
    {0, "", "", "", "", "", "", "", ""},
    {0, "", "", "", "", "", "", "", ""},
};

struct ProfileDefaults {
  std::string_view name;
  std::uint8_t level1, level2;
  bool sysopConference;
  std::int16_t value40, value42;
  std::int32_t value44;
  std::int16_t value48;
  std::uint8_t value50;
};

// Row k becomes AccessProfiles[k]. Rows 4 to 9 are alike; they differ from "Level 2 ACS" in the
// empty name and in value48, 12 instead of 6.
constexpr ProfileDefaults kProfiles[11] = {
    {"New User", 10, 10, false, 100, 1, 0, 1, 0},
    {"Expired", 30, 30, false, 0, 1, 0, 1, 0},
    {"Level 1 ACS", 50, 50, false, 100, 1, 0, 3, 1},
    {"Level 2 ACS", 50, 50, false, 100, 1, 1000, 6, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"", 50, 50, false, 100, 1, 1000, 12, 1},
    {"Sysop ACS", 255, 255, true, 100, 0, 1000, 12, 1},
};

// A level table by ranges: each range runs from its first level to the next one's.
struct LevelRange {
  int first;
  std::int16_t value;
};

// Each range writes its value from its first level up to 255, and the next range overwrites the
// upper part. The ranges must therefore ascend and begin at 0: a lower range listed later would
// wipe out the higher ones, and levels below the first start would keep their old values. With {0,
// 2}, {20, 3}, {60, 5}, level 40 is set to 2, then to 3, and stays there.
void FillLevelTable(records::LevelTable& table, std::initializer_list<LevelRange> ranges) {
  for (const LevelRange& range : ranges) {
    // The counter has to be wider than a byte, which could not reach 256 and would loop forever.
    for (int level = range.first; level < 256; ++level) {
      table[static_cast<std::size_t>(level)].Set(range.value);
    }
  }
}

void FillArchivers(MainConfigRecord& config) {
  for (std::size_t k = 0; k < 8; ++k) {
    const ArchiverDefaults& d = kArchivers[k];
    ArchiverEntry& a = config.Archivers[k];
    a.Enabled = d.enabled;
    a.Extension.Set(d.extension);
    a.ScanCommand.Set(d.scan);
    a.GifCommand.Set(d.gif);
    a.TypeCode.Set(d.type);
    a.PackCommand.Set(d.pack);
    a.UnpackCommand.Set(d.unpack);
    a.TestCommand.Set(d.test);
    a.CommentCommand.Set(d.comment);
    a.Value187.Set(0);
  }
}

void FillProfiles(MainConfigRecord& config) {
  for (std::size_t k = 0; k < 11; ++k) {
    const ProfileDefaults& d = kProfiles[k];
    AccessProfile& p = config.AccessProfiles[k];
    p.Name.Set(d.name);
    p.Level1 = d.level1;
    p.Level2 = d.level2;
    // Insert adds to the sets and nothing here clears them, so flags already in the record stay.
    p.OptionFlags.Insert(5);
    p.OptionFlags.Insert(10);
    p.AFFlags.Insert('G');  // the General conference
    // S is the letter that DefaultConferenceNames calls "Sysop"; the last profile row gets it
    // besides G.
    if (d.sysopConference) p.AFFlags.Insert('S');
    p.Value40.Set(d.value40);
    p.Value42.Set(d.value42);
    p.Value44.Set(d.value44);
    p.Value48.Set(d.value48);
    p.Value50 = d.value50;
    p.StartMenu.Set("LOGON");
  }
}

void FillLevelTables(MainConfigRecord& config) {
  auto& t = config.LevelTables;
  // The range from 100 runs to 199, so level 150 gets 130; level 250 gets 250, and 251 to 255 get
  // 6000.
  FillLevelTable(t[0], {{0, 1},
                        {10, 10},
                        {20, 20},
                        {30, 40},
                        {40, 50},
                        {50, 80},
                        {60, 90},
                        {70, 100},
                        {80, 110},
                        {90, 120},
                        {100, 130},
                        {200, 150},
                        {240, 200},
                        {250, 250},
                        {251, 6000}});
  FillLevelTable(t[1], {{0, 1}, {20, 3}, {30, 5}, {50, 10}, {100, 15}, {200, 20}});
  FillLevelTable(t[2], {{0, 2}, {20, 3}, {60, 5}});
  FillLevelTable(t[3], {{0, 2}, {20, 5}, {60, 1000}});
  FillLevelTable(t[4], {{0, 9}});
  FillLevelTable(t[5], {{0, 940}});
  FillLevelTable(t[6], {{0, 2}, {20, 5}, {60, 10}});
  FillLevelTable(t[7], {{0, 100}});
}

// FillMainConfig passes state.mainConfig as c, so c lies inside state; state itself is read for
// the passwords alone.
void FillScalars(const InstallState& state, MainConfigRecord& c) {
  c.BbsName.Set("A New Morvane BBS");
  c.BbsPhone.Set("000-000-0000");
  c.SysopName.Set("Sysop");
  c.Value845.Set(9999);
  c.SysopPassword.Set(SysopPassword(state));
  c.SystemPassword.Set(SystemPassword(state));
  c.Value928.Set(2400);
  c.Value932.Set(9600);
  c.Access936.Set("s250");
  c.Value963.Set(100);
  c.Access967.Set("s50");
  c.Value988 = 255;
  c.Value990 = 1;
  c.Value993.Set(60);
  c.Value1012.Set(100);
  constexpr std::string_view kAccessList[19] = {
      "s255", "s250", "s199", "s230", "s250", "s255", "s11",  "s11",  "s100", "s100",
      "s100", "s100", "s50",  "s50",  "s230", "s255", "s200", "s255", "s21"};
  for (std::size_t k = 0; k < 19; ++k) c.AccessList[k].Set(kAccessList[k]);
  const std::uint8_t bytes1413[12] = {20, 5, 20, 3, 15, 50, 99, 99, 4, 20, 1, 3};
  // The bytes are separate named members, so a table of pointers pairs them with the values by
  // position: Value1413 gets 20, Value1414 gets 5 and Value1424 gets 3. A value added or removed
  // without its pointer shifts everything after it.
  std::uint8_t* const run1413[12] = {&c.Value1413, &c.Value1414, &c.Value1415, &c.Value1416,
                                     &c.Value1417, &c.Value1418, &c.Value1419, &c.Value1420,
                                     &c.Value1421, &c.Value1422, &c.Value1423, &c.Value1424};
  for (std::size_t i = 0; i < 12; ++i) *run1413[i] = bytes1413[i];
  c.Value1425.Set(10);
  c.Value1427.Set(100);
  const std::uint8_t bytes1429[24] = {7, 1, 80, 24, 1, 1, 0, 1, 1, 0, 0, 0,
                                      0, 1, 1,  1,  1, 0, 0, 0, 1, 1, 0, 0};
  // Paired by position as above: Value1431 gets 80 and Value1432 gets 24.
  std::uint8_t* const run1429[24] = {
      &c.Value1429, &c.Value1430, &c.Value1431, &c.Value1432, &c.Value1433, &c.Value1434,
      &c.Value1435, &c.Value1436, &c.Value1437, &c.Value1438, &c.Value1439, &c.Value1440,
      &c.Value1441, &c.Value1442, &c.Value1443, &c.Value1444, &c.Value1445, &c.Value1446,
      &c.Value1447, &c.Value1448, &c.Value1449, &c.Value1450, &c.Value1451, &c.Value1452};
  for (std::size_t i = 0; i < 24; ++i) *run1429[i] = bytes1429[i];
  c.Value1453.Set(1);
  c.Value1455.Set(-1);
  c.Value1457.Set(2);
  c.Value1459.Set(5);
  c.Value1461 = 1;
  c.Value3220 = 1;
  c.Value3221 = 3;
  c.Value3222 = 10;
  c.Value3223 = 100;
  c.DeviceName.Set("CON");
  c.Value3237.Set(500);
  c.Value3239.Set(100);
  c.Value3241 = 20;
  c.Value3242 = 20;
  c.StartMenu.Set("LOGON");
  c.BulletinFile.Set("BULLET");
  c.Value3957 = 1;
  c.Value8063 = 1;
  c.Value8075.Set(1);
  c.Value8291.Set(1);
  c.Value8293.Set(200);
  c.Value8295.Set(2000);
}

}  // namespace

// Looks at the environment alone, so a bad setting is refused even when the state holds a password
// that would override it. The first fault throws; with two bad settings, the system password's is
// not reported until the sysop's is corrected.
void CheckPasswordSettings() {
  for (const char* name : {kSysopPasswordSetting, kSystemPasswordSetting}) {
    if (const auto fault = PasswordFault(name)) {
      throw host::HostSetupError(*fault + ", which the board cannot store. Set it to 1 to " +
                                 std::to_string(kPasswordLength) +
                                 " printable ASCII characters, or unset it for the default.");
    }
  }
}

// A password held by the state is returned unchanged, with no upper-casing or length check, so it
// must arrive in the form the board compares. Without one, a variable set to abc gives ABC.
std::string SysopPassword(const InstallState& state) {
  return state.sysopPassword ? *state.sysopPassword : Setting(kSysopPasswordSetting, "TRELM");
}

std::string SystemPassword(const InstallState& state) {
  return state.systemPassword ? *state.systemPassword : Setting(kSystemPasswordSetting, "QUARN");
}

// The directory table and attachDir must be filled before the call. The fillers below set separate
// fields, so their order among themselves does not matter.
void FillMainConfig(InstallState& state, const std::string& today) {
  MainConfigRecord& c = state.mainConfig;
  const auto& dirs = state.systemDirs;
  SetPath(c.DataPath, dirs[kDataDir]);
  SetPath(c.MiscPath, dirs[kMiscDir]);
  SetPath(c.MenusPath, dirs[kMenusDir]);
  SetPath(c.LogsPath, dirs[kLogsDir]);
  SetPath(c.MsgsPath, dirs[kMsgsDir]);
  SetPath(c.TextPath, dirs[kTextDir]);
  SetPath(c.TempPath, dirs[kTempDir]);
  SetPath(c.ArcsPath, dirs[kArcsDir]);
  SetPath(c.ProtPath, dirs[kProtDir]);
  SetPath(c.SwapPath, dirs[kSwapDir]);
  SetPath(c.AttachPath, state.attachDir);
  FillScalars(state, c);
  FillArchivers(c);
  FillProfiles(c);
  FillLevelTables(c);
  c.Date995.Set(today);
  c.Date8054.Set(today);
  // One blank, not an empty text, as in record 0 of WriteActivityFile.
  c.Activity.Date.Set(" ");
}

ConferenceNamesRecord DefaultConferenceNames() {
  ConferenceNamesRecord names{};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Subtracting 64 turns 'A' (65) into slot 1 and 'Z' (90) into slot 26, so slot 0 belongs to no
    // letter. Six slots get names below; the other twenty stay empty.
    names.Names[static_cast<std::size_t>(letter - 64)].length = 0;
  }
  const std::pair<char, std::string_view> kNames[] = {{'G', "General"}, {'S', "Sysop"},
                                                      {'I', "Harlix"},  {'M', "Men Only"},
                                                      {'A', "Adult"},   {'P', "Wendle"}};
  for (const auto& [letter, name] : kNames) {
    names.Names[static_cast<std::size_t>(letter - 64)].Set(name);
  }
  names.Text567.Set("MORVANE");
  names.Value770.Set(0);
  return names;
}

void WriteMainConfigFiles(InstallState& state) {
  FillMainConfig(state, DateText(state.today));
  records::SaveMainConfig(state.mainConfig);
  auto file = records::RecordFile<ConferenceNamesRecord>::Create(file_names::kConferenceNames);
  file.Write(0, DefaultConferenceNames());
  file.Close();
}

}  // namespace morvane::setup
