// The message board file MBOARDS.DAT: one MessageBoardRecord per message area, in the
// order the board presents them; record k is message board k.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// One message area, 494 bytes.
struct MessageBoardRecord {
  ShortText<40> BoardName{};     // the title shown to callers
  ShortText<8> BoardFileName{};  // base name of the area's message files, upper case
  char Conference{};             // conference letter: "@" or "A" to "Z"
  ShortText<40> MessagePath{};   // directory of the message files, ending in a backslash
  ShortText<120> QuoteLine1{};   // first quote header template (@S, @R, @D, @T)
  ShortText<120> QuoteLine2{};   // second quote header template, same form
  ShortText<20> ACS1{};          // access condition
  ShortText<20> ACS2{};          // access condition
  ShortText<20> ACS3{};          // access condition
  Le16 Value397{};
  std::uint8_t Value399{};  // a choice from 0 to 4
  ShortText<20> Text400{};
  OptionSet<2> MessageBoardFlags{};  // option bits; bit n has the value 2 to the power n
  Le32 Value423{};
  std::uint8_t Value427{};
  char BaseType{};  // storage type letter: "J" or "F"
  Le16 Value429{};
  ShortText<50> OriginLine{};                    // origin line
  std::array<std::uint8_t, 4> MessageColours{};  // four colour numbers 0 to 15
  std::array<Le16, 4> NetAddress{};              // network address, four numbers in order
};

static_assert(sizeof(MessageBoardRecord) == 494);
static_assert(kIsRecord<MessageBoardRecord>);
// clang-format off
MORVANE_LAYOUT(MessageBoardRecord,
  MORVANE_FIELD(MessageBoardRecord, BoardName, 0),
  MORVANE_FIELD(MessageBoardRecord, BoardFileName, 41),
  MORVANE_FIELD_ROLE(MessageBoardRecord, Conference, 50, kConference),
  MORVANE_PATH(MessageBoardRecord, MessagePath, 51),
  MORVANE_FIELD(MessageBoardRecord, QuoteLine1, 92),
  MORVANE_FIELD(MessageBoardRecord, QuoteLine2, 213),
  MORVANE_FIELD(MessageBoardRecord, ACS1, 334),
  MORVANE_FIELD(MessageBoardRecord, ACS2, 355),
  MORVANE_FIELD(MessageBoardRecord, ACS3, 376),
  MORVANE_FIELD(MessageBoardRecord, Value397, 397),
  MORVANE_FIELD_ROLE(MessageBoardRecord, Value399, 399, kChoiceOfFive),
  MORVANE_FIELD(MessageBoardRecord, Text400, 400),
  MORVANE_FIELD(MessageBoardRecord, MessageBoardFlags, 421),
  MORVANE_FIELD(MessageBoardRecord, Value423, 423),
  MORVANE_FIELD(MessageBoardRecord, Value427, 427),
  MORVANE_FIELD_ROLE(MessageBoardRecord, BaseType, 428, kStorageType),
  MORVANE_FIELD(MessageBoardRecord, Value429, 429),
  MORVANE_FIELD(MessageBoardRecord, OriginLine, 431),
  MORVANE_FIELD_ROLE(MessageBoardRecord, MessageColours, 482, kColours),
  MORVANE_FIELD(MessageBoardRecord, NetAddress, 486));
// clang-format on

using MessageBoardFile = RecordFile<MessageBoardRecord>;

}  // namespace morvane::records
