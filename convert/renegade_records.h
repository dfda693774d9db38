// The Renegade v10.05 records the converter reads: the main configuration in
// RENEGADE.DAT, the user file USERS.DAT and its index USERS.IDX, the message base list
// MBASES.DAT, the network settings NETWORK.DAT and the file base list FBASES.DAT.
//
// Only the fields the converter reads are named; every stretch it skips is kept as a
// spare member so that each record has its full size. Texts whose capacity the Renegade
// files leave open take the room up to the next field that is read. The converter only
// reads these files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/record_file.h"
#include "records/types.h"

namespace morvane::convert {

using records::Bool8;
using records::FlagLetterSet;
using records::Le16;
using records::Le32;
using records::LeU16;
using records::OptionSet;
using records::ShortText;

// RENEGADE.DAT, 9471 bytes; only record 0 is read.
struct RenegadeConfigRecord {
  ShortText<163> RenegadeDataPath{};          // the Renegade data directory, used as a plain prefix
  ShortText<255> RenegadeMsgPath{};           // the Renegade message directory
  std::array<std::uint8_t, 9051> Spare420{};  // not read
};

static_assert(sizeof(RenegadeConfigRecord) == 9471);
static_assert(records::kIsRecord<RenegadeConfigRecord>);
MORVANE_FIELD_AT(RenegadeConfigRecord, RenegadeDataPath, 0);
MORVANE_FIELD_AT(RenegadeConfigRecord, RenegadeMsgPath, 164);
MORVANE_FIELD_AT(RenegadeConfigRecord, Spare420, 420);

// Renegade's USERS.DAT, 1567 bytes per account; record k is Renegade user k.
struct RenegadeUserRecord {
  ShortText<36> UserName{};                   // user name
  ShortText<36> RealName{};                   // real name
  ShortText<20> Password{};                   // password
  ShortText<12> PhoneNumber{};                // phone number
  ShortText<8> BirthDate{};                   // birth date
  ShortText<8> Date117{};                     // a date
  ShortText<8> Date126{};                     // a second date
  ShortText<30> StreetAddress{};              // street address
  ShortText<30> CityState{};                  // city and state
  ShortText<10> ZipCode{};                    // zip code
  ShortText<35> ComputerType{};               // computer type
  ShortText<35> Occupation{};                 // occupation
  ShortText<35> Reference{};                  // reference
  std::array<std::uint8_t, 36> Spare316{};    // not read
  ShortText<8> Text352{};                     // a text of up to 8 characters
  ShortText<8> Text361{};                     // a text of up to 8 characters
  OptionSet<3> UserFlags{};                   // numbered flags 0 to 23
  std::uint8_t RenegadeStatusByte{};          // eight single-bit flags; bits 1 to 7 are read
  std::uint8_t Spare374{};                    // not read
  FlagLetterSet ARFlags{};                    // the AR flags
  std::array<std::uint8_t, 25> Spare379{};    // not read
  char Gender{};                              // gender character
  Le32 Value405{};                            // 32-bit value
  Le32 Value409{};                            // 32-bit value
  Le32 Value413{};                            // 32-bit value
  std::array<Le16, 10> Values417{};           // ten values at 417, 419, ..., 435
  Le16 Value437{};                            // 16-bit value
  std::array<std::uint8_t, 4> Spare439{};     // not read
  std::array<std::uint8_t, 5> Values443{};    // five bytes at 443 to 447
  std::uint8_t Spare448{};                    // not read
  std::array<std::uint8_t, 4> Values449{};    // four bytes at 449 to 452
  std::array<std::uint8_t, 1064> Spare453{};  // not read
  std::array<std::array<std::uint8_t, 10>, 2> ColourTable{};  // row 0, then row 1
  std::array<std::uint8_t, 3> Spare1537{};                    // not read
  Le16 Value1540{};                                           // read with the record, not kept
  std::uint8_t Value1542{};                                   // byte
  std::uint8_t Spare1543{};                                   // not read
  Le32 Value1544{};                                           // 32-bit value
  std::uint8_t Value1548{};                                   // byte
  std::uint8_t Spare1549{};                                   // not read
  std::uint8_t Value1550{};                                   // byte
  Le32 Value1551{};                                           // 32-bit value
  Le32 Value1555{};                                           // 32-bit value
  std::array<std::uint8_t, 5> Spare1559{};                    // not read
  std::uint8_t Value1564{};                                   // byte
  std::array<std::uint8_t, 2> Spare1565{};                    // not read
};

static_assert(sizeof(RenegadeUserRecord) == 1567);
static_assert(records::kIsRecord<RenegadeUserRecord>);
MORVANE_FIELD_AT(RenegadeUserRecord, UserName, 0);
MORVANE_FIELD_AT(RenegadeUserRecord, RealName, 37);
MORVANE_FIELD_AT(RenegadeUserRecord, Password, 74);
MORVANE_FIELD_AT(RenegadeUserRecord, PhoneNumber, 95);
MORVANE_FIELD_AT(RenegadeUserRecord, BirthDate, 108);
MORVANE_FIELD_AT(RenegadeUserRecord, Date117, 117);
MORVANE_FIELD_AT(RenegadeUserRecord, Date126, 126);
MORVANE_FIELD_AT(RenegadeUserRecord, StreetAddress, 135);
MORVANE_FIELD_AT(RenegadeUserRecord, CityState, 166);
MORVANE_FIELD_AT(RenegadeUserRecord, ZipCode, 197);
MORVANE_FIELD_AT(RenegadeUserRecord, ComputerType, 208);
MORVANE_FIELD_AT(RenegadeUserRecord, Occupation, 244);
MORVANE_FIELD_AT(RenegadeUserRecord, Reference, 280);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare316, 316);
MORVANE_FIELD_AT(RenegadeUserRecord, Text352, 352);
MORVANE_FIELD_AT(RenegadeUserRecord, Text361, 361);
MORVANE_FIELD_AT(RenegadeUserRecord, UserFlags, 370);
MORVANE_FIELD_AT(RenegadeUserRecord, RenegadeStatusByte, 373);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare374, 374);
MORVANE_FIELD_AT(RenegadeUserRecord, ARFlags, 375);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare379, 379);
MORVANE_FIELD_AT(RenegadeUserRecord, Gender, 404);
MORVANE_FIELD_AT(RenegadeUserRecord, Value405, 405);
MORVANE_FIELD_AT(RenegadeUserRecord, Value409, 409);
MORVANE_FIELD_AT(RenegadeUserRecord, Value413, 413);
MORVANE_FIELD_AT(RenegadeUserRecord, Values417, 417);
MORVANE_FIELD_AT(RenegadeUserRecord, Value437, 437);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare439, 439);
MORVANE_FIELD_AT(RenegadeUserRecord, Values443, 443);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare448, 448);
MORVANE_FIELD_AT(RenegadeUserRecord, Values449, 449);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare453, 453);
MORVANE_FIELD_AT(RenegadeUserRecord, ColourTable, 1517);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare1537, 1537);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1540, 1540);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1542, 1542);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare1543, 1543);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1544, 1544);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1548, 1548);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare1549, 1549);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1550, 1550);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1551, 1551);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1555, 1555);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare1559, 1559);
MORVANE_FIELD_AT(RenegadeUserRecord, Value1564, 1564);
MORVANE_FIELD_AT(RenegadeUserRecord, Spare1565, 1565);

// The bits of RenegadeStatusByte that the converter reads.
namespace renegade_status {
inline constexpr std::uint8_t kBit1 = 0x02;
inline constexpr std::uint8_t kBit2 = 0x04;
inline constexpr std::uint8_t kBit3 = 0x08;
inline constexpr std::uint8_t kBit4 = 0x10;
inline constexpr std::uint8_t kBit5 = 0x20;
inline constexpr std::uint8_t kBit6 = 0x40;
inline constexpr std::uint8_t kBit7 = 0x80;
}  // namespace renegade_status

// Renegade's USERS.IDX, 45 bytes per entry. The converter only requires that the file
// exists; it reads nothing of it.
struct RenegadeUserIndexRecord {
  std::array<std::uint8_t, 45> Spare0{};  // not read
};

static_assert(sizeof(RenegadeUserIndexRecord) == 45);
static_assert(records::kIsRecord<RenegadeUserIndexRecord>);

// One network address of NETWORK.DAT, four words in the order they are copied.
struct RenegadeNetAddress {
  LeU16 Zone{};
  LeU16 Net{};
  LeU16 Node{};
  LeU16 Point{};
};

static_assert(sizeof(RenegadeNetAddress) == 8);
static_assert(records::kIsRecord<RenegadeNetAddress>);
MORVANE_FIELD_AT(RenegadeNetAddress, Zone, 0);
MORVANE_FIELD_AT(RenegadeNetAddress, Net, 2);
MORVANE_FIELD_AT(RenegadeNetAddress, Node, 4);
MORVANE_FIELD_AT(RenegadeNetAddress, Point, 6);

// NETWORK.DAT, 232 bytes; only record 0 is read.
inline constexpr std::size_t kRenegadeNetAddresses = 10;
struct RenegadeNetworkRecord {
  std::array<std::uint8_t, 152> Spare0{};                             // not read
  std::array<RenegadeNetAddress, kRenegadeNetAddresses> Addresses{};  // numbered 0 to 9
};

static_assert(sizeof(RenegadeNetworkRecord) == 232);
static_assert(records::kIsRecord<RenegadeNetworkRecord>);
MORVANE_FIELD_AT(RenegadeNetworkRecord, Spare0, 0);
MORVANE_FIELD_AT(RenegadeNetworkRecord, Addresses, 152);

// MBASES.DAT, 272 bytes per message base.
struct RenegadeMessageBaseRecord {
  ShortText<40> BaseName{};                 // base name
  ShortText<49> FileName{};                 // file name of the base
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
static_assert(records::kIsRecord<RenegadeMessageBaseRecord>);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, BaseName, 0);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, FileName, 41);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Text91, 91);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Text112, 112);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Text133, 133);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Spare154, 154);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Value175, 175);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, BaseType, 177);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Text178, 178);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Options, 199);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Value201, 201);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Spare202, 202);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Text203, 203);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Spare254, 254);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, AddressNumber, 258);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Value259, 259);
MORVANE_FIELD_AT(RenegadeMessageBaseRecord, Spare261, 261);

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
static_assert(records::kIsRecord<RenegadeFileBaseRecord>);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, BaseName, 0);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, FileName, 41);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, DownloadPath, 54);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, SecondPath, 95);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Value136, 136);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Text138, 138);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Value159, 159);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Value160, 160);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Spare161, 161);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Options, 163);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Text164, 164);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Text185, 185);
MORVANE_FIELD_AT(RenegadeFileBaseRecord, Spare206, 206);

// Copies a text into a field of another capacity, cut to the target's capacity, without
// a temporary string.
template <std::size_t To, std::size_t From>
void CopyText(ShortText<To>& to, const ShortText<From>& from) {
  to.Set(std::string_view(from.chars.data(), from.Length()));
}

using RenegadeConfigFile = records::RecordFile<RenegadeConfigRecord>;
using RenegadeUserFile = records::RecordFile<RenegadeUserRecord>;
using RenegadeUserIndexFile = records::RecordFile<RenegadeUserIndexRecord>;
using RenegadeNetworkFile = records::RecordFile<RenegadeNetworkRecord>;
using RenegadeMessageBaseFile = records::RecordFile<RenegadeMessageBaseRecord>;
using RenegadeFileBaseFile = records::RecordFile<RenegadeFileBaseRecord>;

}  // namespace morvane::convert
