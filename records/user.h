// The user file USERS.DAT (one UserRecord per account) and the user index USERS.IDX
// (one UserIndexRecord per user record). Record 0 of the user file is reserved: the
// accounts are records 1 onward, and index entry k stands for user record k.
//
// Fields that these utilities write but never interpret are named by their kind and
// offset; the board gives them their meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// One account, 1886 bytes.
struct UserRecord {
  ShortText<36> UserName{};                // the account's name; the index entry repeats it
  ShortText<36> RealName{};                // the user's real name
  ShortText<20> Password{};                // the account's password
  ShortText<12> PhoneNumber{};             // phone number
  ShortText<8> BirthDate{};                // MM/DD/YY
  ShortText<8> Date117{};                  // a date MM/DD/YY, "00/00/00" when there is none
  std::array<std::uint8_t, 2> Spare126{};  // not used by these utilities
  ShortText<8> Date128{};                  // a second date MM/DD/YY, "00/00/00" when none
  std::array<std::uint8_t, 2> Spare137{};  // not used by these utilities
  ShortText<30> StreetAddress{};           // street address
  ShortText<30> CityState{};               // city and state in one text
  ShortText<10> ZipCode{};                 // zip code
  ShortText<30> ComputerType{};            // the user's computer
  ShortText<40> Occupation{};              // occupation
  ShortText<40> Reference{};               // who referred the user
  ShortText<39> Date325{};                 // a date as six digits MMDDYY, no separators
  Bool8 Flag365{};                         // true when Text367 is not empty
  Bool8 StatusFlag{};                      // status flag; the index entry repeats it
  ShortText<8> Text367{};
  OptionSet<4> OptionFlags{};  // numbered account options 0 to 31
  FlagLetterSet ARFlags{};     // the AR flags
  FlagLetterSet AFFlags{};     // the AF flags
  std::uint8_t Value388{};
  std::uint8_t Value389{};
  char Gender{};  // gender character
  Le32 Value391{};
  Le16 Value395{};
  Le32 Value397{};
  Le16 Value401{};
  Le32 Value403{};
  Le16 Value407{};
  std::array<Le16, 9> Values409{};  // nine separate values at 409, 411, ..., 425
  std::uint8_t Value427{};
  std::uint8_t ScreenWidth{};   // columns
  std::uint8_t ScreenHeight{};  // lines
  std::uint8_t Value430{};
  std::uint8_t Value431{};
  std::uint8_t Value432{};
  std::uint8_t Value433{};
  // Two rows of ten text-mode attributes (background * 16 + foreground, +128 blinks).
  std::array<std::array<std::uint8_t, 10>, 2> ColourTable{};
  std::uint8_t Value454{};
  std::uint8_t Value455{};
  Le32 Value456{};
  Le32 Value460{};
  Le16 Value464{};
  std::uint8_t Value466{};
  ShortText<8> Text467{};
  Le16 Value476{};
  Le16 Value478{};
  std::array<Le16, 3> Values480{};          // three separate values at 480, 482, 484
  std::array<std::uint8_t, 5> Values486{};  // five bytes at 486 to 490
  Bool8 Flag491{};
  Bool8 Flag492{};
  Le16 Value493{};
  Le16 Value495{};
  Le16 Value497{};
  Le16 Value499{};
  Bool8 Flag501{};
  Bool8 Flag502{};
  ShortText<8> StartMenu{};  // start menu file, upper case, no extension
  Bool8 Flag512{};
  std::uint8_t Value513{};  // 1 or 2
  std::uint8_t Value514{};
  std::uint8_t Value515{};
  std::uint8_t Value516{};
  Le16 Value517{};
  Le16 Value519{};
  std::uint8_t Value521{};
  std::uint8_t SchemeConference{};  // the account's scheme conference number
  std::uint8_t Value523{};
  std::uint8_t Value524{};
  std::uint8_t Value525{};
  std::uint8_t Value526{};
  std::uint8_t Value527{};
  std::uint8_t Value528{};
  Le32 Value529{};
  std::uint8_t Value533{};
  std::uint8_t Value534{};
  std::uint8_t Value535{};
  std::array<Bool8, 450> FlagTable1{};  // first flag table; entry e (1..450) at [e - 1]
  std::array<Bool8, 450> FlagTable2{};  // second flag table, same form
  std::array<Bool8, 450> FlagTable3{};  // third flag table, same form
};

static_assert(sizeof(UserRecord) == 1886);
static_assert(kIsRecord<UserRecord>);
// clang-format off
MORVANE_LAYOUT(UserRecord,
  MORVANE_FIELD(UserRecord, UserName, 0),
  MORVANE_PERSONAL(UserRecord, RealName, 37),
  MORVANE_PASSWORD(UserRecord, Password, 74),
  MORVANE_PERSONAL(UserRecord, PhoneNumber, 95),
  MORVANE_PERSONAL(UserRecord, BirthDate, 108),
  MORVANE_FIELD(UserRecord, Date117, 117),
  MORVANE_SPARE(UserRecord, Spare126, 126),
  MORVANE_FIELD(UserRecord, Date128, 128),
  MORVANE_SPARE(UserRecord, Spare137, 137),
  MORVANE_PERSONAL(UserRecord, StreetAddress, 139),
  MORVANE_PERSONAL(UserRecord, CityState, 170),
  MORVANE_PERSONAL(UserRecord, ZipCode, 201),
  MORVANE_PERSONAL(UserRecord, ComputerType, 212),
  MORVANE_PERSONAL(UserRecord, Occupation, 243),
  MORVANE_PERSONAL(UserRecord, Reference, 284),
  MORVANE_FIELD(UserRecord, Date325, 325),
  MORVANE_FIELD(UserRecord, Flag365, 365),
  MORVANE_FIELD(UserRecord, StatusFlag, 366),
  MORVANE_FIELD(UserRecord, Text367, 367),
  MORVANE_FIELD(UserRecord, OptionFlags, 376),
  MORVANE_FIELD(UserRecord, ARFlags, 380),
  MORVANE_FIELD(UserRecord, AFFlags, 384),
  MORVANE_FIELD(UserRecord, Value388, 388),
  MORVANE_FIELD(UserRecord, Value389, 389),
  MORVANE_PERSONAL(UserRecord, Gender, 390),
  MORVANE_FIELD(UserRecord, Value391, 391),
  MORVANE_FIELD(UserRecord, Value395, 395),
  MORVANE_FIELD(UserRecord, Value397, 397),
  MORVANE_FIELD(UserRecord, Value401, 401),
  MORVANE_FIELD(UserRecord, Value403, 403),
  MORVANE_FIELD(UserRecord, Value407, 407),
  MORVANE_FIELD(UserRecord, Values409, 409),
  MORVANE_FIELD(UserRecord, Value427, 427),
  MORVANE_FIELD(UserRecord, ScreenWidth, 428),
  MORVANE_FIELD(UserRecord, ScreenHeight, 429),
  MORVANE_FIELD(UserRecord, Value430, 430),
  MORVANE_FIELD(UserRecord, Value431, 431),
  MORVANE_FIELD(UserRecord, Value432, 432),
  MORVANE_FIELD(UserRecord, Value433, 433),
  MORVANE_FIELD(UserRecord, ColourTable, 434),
  MORVANE_FIELD(UserRecord, Value454, 454),
  MORVANE_FIELD(UserRecord, Value455, 455),
  MORVANE_FIELD(UserRecord, Value456, 456),
  MORVANE_FIELD(UserRecord, Value460, 460),
  MORVANE_FIELD(UserRecord, Value464, 464),
  MORVANE_FIELD(UserRecord, Value466, 466),
  MORVANE_FIELD(UserRecord, Text467, 467),
  MORVANE_FIELD(UserRecord, Value476, 476),
  MORVANE_FIELD(UserRecord, Value478, 478),
  MORVANE_FIELD(UserRecord, Values480, 480),
  MORVANE_FIELD(UserRecord, Values486, 486),
  MORVANE_FIELD(UserRecord, Flag491, 491),
  MORVANE_FIELD(UserRecord, Flag492, 492),
  MORVANE_FIELD(UserRecord, Value493, 493),
  MORVANE_FIELD(UserRecord, Value495, 495),
  MORVANE_FIELD(UserRecord, Value497, 497),
  MORVANE_FIELD(UserRecord, Value499, 499),
  MORVANE_FIELD(UserRecord, Flag501, 501),
  MORVANE_FIELD(UserRecord, Flag502, 502),
  MORVANE_FIELD_ROLE(UserRecord, StartMenu, 503, kFileName),
  MORVANE_FIELD(UserRecord, Flag512, 512),
  MORVANE_FIELD(UserRecord, Value513, 513),
  MORVANE_FIELD(UserRecord, Value514, 514),
  MORVANE_FIELD(UserRecord, Value515, 515),
  MORVANE_FIELD(UserRecord, Value516, 516),
  MORVANE_FIELD(UserRecord, Value517, 517),
  MORVANE_FIELD(UserRecord, Value519, 519),
  MORVANE_FIELD(UserRecord, Value521, 521),
  MORVANE_FIELD(UserRecord, SchemeConference, 522),
  MORVANE_FIELD(UserRecord, Value523, 523),
  MORVANE_FIELD(UserRecord, Value524, 524),
  MORVANE_FIELD(UserRecord, Value525, 525),
  MORVANE_FIELD(UserRecord, Value526, 526),
  MORVANE_FIELD(UserRecord, Value527, 527),
  MORVANE_FIELD(UserRecord, Value528, 528),
  MORVANE_FIELD(UserRecord, Value529, 529),
  MORVANE_FIELD(UserRecord, Value533, 533),
  MORVANE_FIELD(UserRecord, Value534, 534),
  MORVANE_FIELD(UserRecord, Value535, 535),
  MORVANE_FIELD(UserRecord, FlagTable1, 536),
  MORVANE_FIELD(UserRecord, FlagTable2, 986),
  MORVANE_FIELD(UserRecord, FlagTable3, 1436));
// clang-format on

// One index entry, 226 bytes; entry k stands for user record k.
struct UserIndexRecord {
  ShortText<36> UserName{};  // equal to UserName of the user record
  Le16 UserNumber{};         // number of the user record the entry stands for
  Le16 Value39{};
  Le16 Value41{};
  std::array<Le16, 50> Values43{};  // table of 50 entries; entry e (1..50) at [e - 1]
  std::uint8_t Value143{};
  std::array<std::uint8_t, 80> Spare144{};  // not used by these utilities
  std::uint8_t Value224{};
  Bool8 StatusFlag{};  // copy of StatusFlag of the user record
};

static_assert(sizeof(UserIndexRecord) == 226);
static_assert(kIsRecord<UserIndexRecord>);
// clang-format off
MORVANE_LAYOUT(UserIndexRecord,
  MORVANE_FIELD(UserIndexRecord, UserName, 0),
  MORVANE_FIELD(UserIndexRecord, UserNumber, 37),
  MORVANE_FIELD(UserIndexRecord, Value39, 39),
  MORVANE_FIELD(UserIndexRecord, Value41, 41),
  MORVANE_FIELD(UserIndexRecord, Values43, 43),
  MORVANE_FIELD(UserIndexRecord, Value143, 143),
  MORVANE_SPARE(UserIndexRecord, Spare144, 144),
  MORVANE_FIELD(UserIndexRecord, Value224, 224),
  MORVANE_FIELD(UserIndexRecord, StatusFlag, 225));
// clang-format on

using UserFile = RecordFile<UserRecord>;
using UserIndexFile = RecordFile<UserIndexRecord>;

}  // namespace morvane::records
