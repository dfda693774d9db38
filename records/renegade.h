// The Renegade v10.05 records that R2M reads: the main configuration in
// RENEGADE.DAT, the user file USERS.DAT and its index USERS.IDX, the message base list
// MBASES.DAT, the network settings NETWORK.DAT and the file base list FBASES.DAT.
//
// Only the fields the converter reads are named; every stretch it skips is kept as a
// spare member so that each record has its full size. Texts whose capacity the Renegade
// files leave open take the room up to the next field that is read; a length byte above
// a text's capacity reads as the capacity, never as the next field. The converter only
// reads these files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// RENEGADE.DAT, 9471 bytes; only record 0 is read.
struct RenegadeConfigRecord {
  ShortText<163> RenegadeDataPath{};          // the Renegade data directory, used as a plain prefix
  ShortText<255> RenegadeMsgPath{};           // the Renegade message directory
  std::array<std::uint8_t, 9051> Spare420{};  // not read
};

static_assert(sizeof(RenegadeConfigRecord) == 9471);
static_assert(kIsRecord<RenegadeConfigRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeConfigRecord,
  MORVANE_PATH(RenegadeConfigRecord, RenegadeDataPath, 0),
  MORVANE_PATH(RenegadeConfigRecord, RenegadeMsgPath, 164),
  MORVANE_SPARE(RenegadeConfigRecord, Spare420, 420));
// clang-format on

// Renegade's USERS.DAT, 1567 bytes per account; record k is Renegade user k.
struct RenegadeUserRecord {
  ShortText<36> UserName{};                 // user name
  ShortText<36> RealName{};                 // real name
  ShortText<20> Password{};                 // password
  ShortText<12> PhoneNumber{};              // phone number
  ShortText<8> BirthDate{};                 // birth date
  ShortText<8> Date117{};                   // a date
  ShortText<8> Date126{};                   // a second date
  ShortText<30> StreetAddress{};            // street address
  ShortText<30> CityState{};                // city and state
  ShortText<10> ZipCode{};                  // zip code
  ShortText<35> ComputerType{};             // computer type
  ShortText<35> Occupation{};               // occupation
  ShortText<35> Reference{};                // reference
  std::array<std::uint8_t, 36> Spare316{};  // not read
  ShortText<8> Text352{};
  ShortText<8> Text361{};
  OptionSet<3> UserFlags{};                 // numbered flags 0 to 23
  std::uint8_t RenegadeStatusByte{};        // eight single-bit flags; bits 1 to 7 are read
  std::uint8_t Spare374{};                  // not read
  FlagLetterSet ARFlags{};                  // the AR flags
  std::array<std::uint8_t, 25> Spare379{};  // not read
  char Gender{};                            // gender character
  Le32 Value405{};
  Le32 Value409{};
  Le32 Value413{};
  std::array<Le16, 10> Values417{};  // ten values at 417, 419, ..., 435
  Le16 Value437{};
  std::array<std::uint8_t, 4> Spare439{};                     // not read
  std::array<std::uint8_t, 5> Values443{};                    // five bytes at 443 to 447
  std::uint8_t Spare448{};                                    // not read
  std::array<std::uint8_t, 4> Values449{};                    // four bytes at 449 to 452
  std::array<std::uint8_t, 1064> Spare453{};                  // not read
  std::array<std::array<std::uint8_t, 10>, 2> ColourTable{};  // row 0, then row 1
  std::array<std::uint8_t, 3> Spare1537{};                    // not read
  Le16 Value1540{};                                           // read with the record, not kept
  std::uint8_t Value1542{};
  std::uint8_t Spare1543{};  // not read
  Le32 Value1544{};
  std::uint8_t Value1548{};
  std::uint8_t Spare1549{};  // not read
  std::uint8_t Value1550{};
  Le32 Value1551{};
  Le32 Value1555{};
  std::array<std::uint8_t, 5> Spare1559{};  // not read
  std::uint8_t Value1564{};
  std::array<std::uint8_t, 2> Spare1565{};  // not read
};

static_assert(sizeof(RenegadeUserRecord) == 1567);
static_assert(kIsRecord<RenegadeUserRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeUserRecord,
  MORVANE_FIELD(RenegadeUserRecord, UserName, 0),
  MORVANE_PERSONAL(RenegadeUserRecord, RealName, 37),
  MORVANE_PASSWORD(RenegadeUserRecord, Password, 74),
  MORVANE_PERSONAL(RenegadeUserRecord, PhoneNumber, 95),
  MORVANE_PERSONAL(RenegadeUserRecord, BirthDate, 108),
  MORVANE_FIELD(RenegadeUserRecord, Date117, 117),
  MORVANE_FIELD(RenegadeUserRecord, Date126, 126),
  MORVANE_PERSONAL(RenegadeUserRecord, StreetAddress, 135),
  MORVANE_PERSONAL(RenegadeUserRecord, CityState, 166),
  MORVANE_PERSONAL(RenegadeUserRecord, ZipCode, 197),
  MORVANE_PERSONAL(RenegadeUserRecord, ComputerType, 208),
  MORVANE_PERSONAL(RenegadeUserRecord, Occupation, 244),
  MORVANE_PERSONAL(RenegadeUserRecord, Reference, 280),
  MORVANE_SPARE(RenegadeUserRecord, Spare316, 316),
  MORVANE_FIELD(RenegadeUserRecord, Text352, 352),
  MORVANE_FIELD(RenegadeUserRecord, Text361, 361),
  MORVANE_FIELD(RenegadeUserRecord, UserFlags, 370),
  MORVANE_FIELD(RenegadeUserRecord, RenegadeStatusByte, 373),
  MORVANE_SPARE(RenegadeUserRecord, Spare374, 374),
  MORVANE_FIELD(RenegadeUserRecord, ARFlags, 375),
  MORVANE_SPARE(RenegadeUserRecord, Spare379, 379),
  MORVANE_PERSONAL(RenegadeUserRecord, Gender, 404),
  MORVANE_FIELD(RenegadeUserRecord, Value405, 405),
  MORVANE_FIELD(RenegadeUserRecord, Value409, 409),
  MORVANE_FIELD(RenegadeUserRecord, Value413, 413),
  MORVANE_FIELD(RenegadeUserRecord, Values417, 417),
  MORVANE_FIELD(RenegadeUserRecord, Value437, 437),
  MORVANE_SPARE(RenegadeUserRecord, Spare439, 439),
  MORVANE_FIELD(RenegadeUserRecord, Values443, 443),
  MORVANE_SPARE(RenegadeUserRecord, Spare448, 448),
  MORVANE_FIELD(RenegadeUserRecord, Values449, 449),
  MORVANE_SPARE(RenegadeUserRecord, Spare453, 453),
  MORVANE_FIELD(RenegadeUserRecord, ColourTable, 1517),
  MORVANE_SPARE(RenegadeUserRecord, Spare1537, 1537),
  MORVANE_FIELD(RenegadeUserRecord, Value1540, 1540),
  MORVANE_FIELD(RenegadeUserRecord, Value1542, 1542),
  MORVANE_SPARE(RenegadeUserRecord, Spare1543, 1543),
  MORVANE_FIELD(RenegadeUserRecord, Value1544, 1544),
  MORVANE_FIELD(RenegadeUserRecord, Value1548, 1548),
  MORVANE_SPARE(RenegadeUserRecord, Spare1549, 1549),
  MORVANE_FIELD(RenegadeUserRecord, Value1550, 1550),
  MORVANE_FIELD(RenegadeUserRecord, Value1551, 1551),
  MORVANE_FIELD(RenegadeUserRecord, Value1555, 1555),
  MORVANE_SPARE(RenegadeUserRecord, Spare1559, 1559),
  MORVANE_FIELD(RenegadeUserRecord, Value1564, 1564),
  MORVANE_SPARE(RenegadeUserRecord, Spare1565, 1565));
// clang-format on

// Renegade's USERS.IDX, 45 bytes per entry. The converter only requires that the file
// exists; it reads nothing of it.
struct RenegadeUserIndexRecord {
  std::array<std::uint8_t, 45> Spare0{};  // not read
};

static_assert(sizeof(RenegadeUserIndexRecord) == 45);
static_assert(kIsRecord<RenegadeUserIndexRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeUserIndexRecord,
  MORVANE_SPARE(RenegadeUserIndexRecord, Spare0, 0));
// clang-format on

// One network address of NETWORK.DAT, four words in the order they are copied.
struct RenegadeNetAddress {
  LeU16 Zone{};
  LeU16 Net{};
  LeU16 Node{};
  LeU16 Point{};
};

static_assert(sizeof(RenegadeNetAddress) == 8);
static_assert(kIsRecord<RenegadeNetAddress>);
// clang-format off
MORVANE_LAYOUT(RenegadeNetAddress,
  MORVANE_FIELD(RenegadeNetAddress, Zone, 0),
  MORVANE_FIELD(RenegadeNetAddress, Net, 2),
  MORVANE_FIELD(RenegadeNetAddress, Node, 4),
  MORVANE_FIELD(RenegadeNetAddress, Point, 6));
// clang-format on

// NETWORK.DAT, 232 bytes; only record 0 is read.
inline constexpr std::size_t kRenegadeNetAddresses = 10;
struct RenegadeNetworkRecord {
  std::array<std::uint8_t, 152> Spare0{};                             // not read
  std::array<RenegadeNetAddress, kRenegadeNetAddresses> Addresses{};  // numbered 0 to 9
};

static_assert(sizeof(RenegadeNetworkRecord) == 232);
static_assert(kIsRecord<RenegadeNetworkRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeNetworkRecord,
  MORVANE_SPARE(RenegadeNetworkRecord, Spare0, 0),
  MORVANE_FIELD(RenegadeNetworkRecord, Addresses, 152));
// clang-format on

// MBASES.DAT, 272 bytes per message base.
struct RenegadeMessageBaseRecord {
  ShortText<40> BaseName{};                 // base name
  ShortText<8> FileName{};                  // file name of the base's message files
  ShortText<40> BasePath{};                 // the base's own message folder (echo bases)
  ShortText<20> Text91{};                   // access text, copied unchanged
  ShortText<20> Text112{};                  // access text, copied unchanged
  ShortText<20> Text133{};                  // access text, copied unchanged
  std::array<std::uint8_t, 21> Spare154{};  // not read
  LeU16 Value175{};                         // copied unchanged
  std::uint8_t BaseType{};                  // 0 to 4
  ShortText<20> Text178{};                  // copied unchanged
  OptionSet<2> Options{};                   // numbered options 0 to 15
  std::uint8_t Value201{};                  // copied unchanged
  std::uint8_t Spare202{};                  // not read
  ShortText<50> Text203{};                  // copied unchanged (the origin line)
  std::array<std::uint8_t, 4> Spare254{};   // not read
  std::uint8_t AddressNumber{};             // the base's entry in NETWORK.DAT, 0 to 9
  LeU16 Value259{};                         // copied, widened
  std::array<std::uint8_t, 11> Spare261{};  // not read
};

static_assert(sizeof(RenegadeMessageBaseRecord) == 272);
static_assert(kIsRecord<RenegadeMessageBaseRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeMessageBaseRecord,
  MORVANE_FIELD(RenegadeMessageBaseRecord, BaseName, 0),
  MORVANE_FIELD(RenegadeMessageBaseRecord, FileName, 41),
  MORVANE_PATH(RenegadeMessageBaseRecord, BasePath, 50),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Text91, 91),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Text112, 112),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Text133, 133),
  MORVANE_SPARE(RenegadeMessageBaseRecord, Spare154, 154),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Value175, 175),
  MORVANE_FIELD(RenegadeMessageBaseRecord, BaseType, 177),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Text178, 178),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Options, 199),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Value201, 201),
  MORVANE_SPARE(RenegadeMessageBaseRecord, Spare202, 202),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Text203, 203),
  MORVANE_SPARE(RenegadeMessageBaseRecord, Spare254, 254),
  MORVANE_FIELD(RenegadeMessageBaseRecord, AddressNumber, 258),
  MORVANE_FIELD(RenegadeMessageBaseRecord, Value259, 259),
  MORVANE_SPARE(RenegadeMessageBaseRecord, Spare261, 261));
// clang-format on

// FBASES.DAT, 237 bytes per file base.
struct RenegadeFileBaseRecord {
  ShortText<40> BaseName{};                 // base name
  ShortText<12> FileName{};                 // file name of the base
  ShortText<40> DownloadPath{};             // download path
  ShortText<40> SecondPath{};               // second path
  LeU16 Value136{};                         // copied unchanged
  ShortText<20> Text138{};                  // copied unchanged
  std::uint8_t Value159{};                  // copied unchanged
  std::uint8_t Value160{};                  // copied unchanged
  std::array<std::uint8_t, 2> Spare161{};   // not read
  OptionSet<1> Options{};                   // numbered options 0 to 7
  ShortText<20> Text164{};                  // access text, copied twice
  ShortText<20> Text185{};                  // access text, copied unchanged
  std::array<std::uint8_t, 31> Spare206{};  // not read
};

static_assert(sizeof(RenegadeFileBaseRecord) == 237);
static_assert(kIsRecord<RenegadeFileBaseRecord>);
// clang-format off
MORVANE_LAYOUT(RenegadeFileBaseRecord,
  MORVANE_FIELD(RenegadeFileBaseRecord, BaseName, 0),
  MORVANE_FIELD(RenegadeFileBaseRecord, FileName, 41),
  MORVANE_PATH(RenegadeFileBaseRecord, DownloadPath, 54),
  MORVANE_PATH(RenegadeFileBaseRecord, SecondPath, 95),
  MORVANE_FIELD(RenegadeFileBaseRecord, Value136, 136),
  MORVANE_FIELD(RenegadeFileBaseRecord, Text138, 138),
  MORVANE_FIELD(RenegadeFileBaseRecord, Value159, 159),
  MORVANE_FIELD(RenegadeFileBaseRecord, Value160, 160),
  MORVANE_SPARE(RenegadeFileBaseRecord, Spare161, 161),
  MORVANE_FIELD(RenegadeFileBaseRecord, Options, 163),
  MORVANE_FIELD(RenegadeFileBaseRecord, Text164, 164),
  MORVANE_FIELD(RenegadeFileBaseRecord, Text185, 185),
  MORVANE_SPARE(RenegadeFileBaseRecord, Spare206, 206));
// clang-format on

using RenegadeConfigFile = RecordFile<RenegadeConfigRecord>;
using RenegadeUserFile = RecordFile<RenegadeUserRecord>;
using RenegadeUserIndexFile = RecordFile<RenegadeUserIndexRecord>;
using RenegadeNetworkFile = RecordFile<RenegadeNetworkRecord>;
using RenegadeMessageBaseFile = RecordFile<RenegadeMessageBaseRecord>;
using RenegadeFileBaseFile = RecordFile<RenegadeFileBaseRecord>;

}  // namespace morvane::records
