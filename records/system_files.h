// Layouts of the files that only the installer writes (SETUP): the conference names, the
// communication settings, the echomail settings, the automatic mail texts, the
// scheduled events, the caller history and the extended description files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// The names of the conference slots: "@" for the slot before "A", then the letters.
inline constexpr std::string_view kConferenceSlotNames[] = {
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
};

// confname.dat, one record of 772 bytes.
struct ConferenceNamesRecord {
  // Slot c - 64 for the conference letter c; slot 0 (the character before "A") stays
  // zero, slots 27 to 31 do not exist.
  std::array<ShortText<20>, 27> Names{};
  ShortText<8> Text567{};
  ShortText<50> Text576{};
  ShortText<50> Text627{};
  ShortText<50> Text678{};
  ShortText<40> Text729{};
  Le16 Value770{};
};
static_assert(sizeof(ConferenceNamesRecord) == 772);
static_assert(kIsRecord<ConferenceNamesRecord>);
// clang-format off
MORVANE_LAYOUT(ConferenceNamesRecord,
  MORVANE_FIELD_NAMED(ConferenceNamesRecord, Names, 0, kConferenceSlotNames),
  MORVANE_FIELD(ConferenceNamesRecord, Text567, 567),
  MORVANE_FIELD(ConferenceNamesRecord, Text576, 576),
  MORVANE_FIELD(ConferenceNamesRecord, Text627, 627),
  MORVANE_FIELD(ConferenceNamesRecord, Text678, 678),
  MORVANE_FIELD(ConferenceNamesRecord, Text729, 729),
  MORVANE_FIELD(ConferenceNamesRecord, Value770, 770));
// clang-format on

// comm.dat, one record of 631 bytes per node.
struct CommRecord {
  Le16 Value0{};
  std::uint8_t NodeNumber{};       // the node, 1 for record 0
  ShortText<80> InitCommand{};     // modem initialisation
  ShortText<40> AnswerCommand{};   // answer
  ShortText<40> HangUpCommand{};   // hang up
  ShortText<40> OffHookCommand{};  // off hook
  ShortText<40> Text207{};
  ShortText<40> Text248{};
  Le16 Value289{};
  Le16 Value291{};
  std::uint8_t Value293{};
  ShortText<10> Text294{};
  ShortText<10> Text305{};
  ShortText<25> NoCarrierText{};                       // result text
  ShortText<25> NoDialToneText{};                      // result text
  ShortText<25> BusyText{};                            // result text
  Le16 NoCarrierCode{};                                // numeric result code of NoCarrierText
  Le16 NoDialToneCode{};                               // numeric result code of NoDialToneText
  Le16 BusyCode{};                                     // numeric result code of BusyText
  std::array<std::array<Le16, 15>, 4> ConnectCodes{};  // row j, column c
  ShortText<10> Text520{};
  ShortText<10> Text531{};
  ShortText<20> Text542{};
  ShortText<20> Text563{};
  ShortText<20> Text584{};
  ShortText<20> Text605{};
  std::uint8_t Value626{};
  std::uint8_t Value627{};
  std::uint8_t Value628{};
  std::uint8_t Value629{};
  std::uint8_t Value630{};
};
static_assert(sizeof(CommRecord) == 631);
static_assert(kIsRecord<CommRecord>);
// clang-format off
MORVANE_LAYOUT(CommRecord,
  MORVANE_FIELD(CommRecord, Value0, 0),
  MORVANE_FIELD(CommRecord, NodeNumber, 2),
  MORVANE_FIELD(CommRecord, InitCommand, 3),
  MORVANE_FIELD(CommRecord, AnswerCommand, 84),
  MORVANE_FIELD(CommRecord, HangUpCommand, 125),
  MORVANE_FIELD(CommRecord, OffHookCommand, 166),
  MORVANE_FIELD(CommRecord, Text207, 207),
  MORVANE_FIELD(CommRecord, Text248, 248),
  MORVANE_FIELD(CommRecord, Value289, 289),
  MORVANE_FIELD(CommRecord, Value291, 291),
  MORVANE_FIELD(CommRecord, Value293, 293),
  MORVANE_FIELD(CommRecord, Text294, 294),
  MORVANE_FIELD(CommRecord, Text305, 305),
  MORVANE_FIELD(CommRecord, NoCarrierText, 316),
  MORVANE_FIELD(CommRecord, NoDialToneText, 342),
  MORVANE_FIELD(CommRecord, BusyText, 368),
  MORVANE_FIELD(CommRecord, NoCarrierCode, 394),
  MORVANE_FIELD(CommRecord, NoDialToneCode, 396),
  MORVANE_FIELD(CommRecord, BusyCode, 398),
  MORVANE_FIELD(CommRecord, ConnectCodes, 400),
  MORVANE_FIELD(CommRecord, Text520, 520),
  MORVANE_FIELD(CommRecord, Text531, 531),
  MORVANE_FIELD(CommRecord, Text542, 542),
  MORVANE_FIELD(CommRecord, Text563, 563),
  MORVANE_FIELD(CommRecord, Text584, 584),
  MORVANE_FIELD(CommRecord, Text605, 605),
  MORVANE_FIELD(CommRecord, Value626, 626),
  MORVANE_FIELD(CommRecord, Value627, 627),
  MORVANE_FIELD(CommRecord, Value628, 628),
  MORVANE_FIELD(CommRecord, Value629, 629),
  MORVANE_FIELD(CommRecord, Value630, 630));
// clang-format on

// network.dat, one record of 393 bytes.
struct NetworkRecord {
  Le16 Value0{};
  ShortText<79> Text2{};
  ShortText<79> Text82{};
  ShortText<79> Text162{};
  std::array<Le16, 4> Values242{};
  ShortText<50> OriginText{};               // BbsName (BbsPhone), the boards' origin line
  std::array<std::uint8_t, 11> Bytes301{};  // the first four are the boards' message colours
  std::array<std::uint8_t, 81> Spare312{};  // spare, kept zero
};
static_assert(sizeof(NetworkRecord) == 393);
static_assert(kIsRecord<NetworkRecord>);
// clang-format off
MORVANE_LAYOUT(NetworkRecord,
  MORVANE_FIELD(NetworkRecord, Value0, 0),
  MORVANE_FIELD(NetworkRecord, Text2, 2),
  MORVANE_FIELD(NetworkRecord, Text82, 82),
  MORVANE_FIELD(NetworkRecord, Text162, 162),
  MORVANE_FIELD(NetworkRecord, Values242, 242),
  MORVANE_FIELD(NetworkRecord, OriginText, 250),
  MORVANE_FIELD(NetworkRecord, Bytes301, 301),
  MORVANE_SPARE(NetworkRecord, Spare312, 312));
// clang-format on

// automail.dat, one record of 174 bytes per automatic mail text.
struct AutoMailRecord {
  ShortText<12> FileName{};  // the text file sent
  ShortText<160> Title{};    // its title
};
static_assert(sizeof(AutoMailRecord) == 174);
static_assert(kIsRecord<AutoMailRecord>);
// clang-format off
MORVANE_LAYOUT(AutoMailRecord,
  MORVANE_FIELD(AutoMailRecord, FileName, 0),
  MORVANE_FIELD(AutoMailRecord, Title, 13));
// clang-format on

// One scheduled event, 64 bytes.
struct EventEntry {
  std::uint8_t Value0{};
  ShortText<30> Description{};  // description
  char Kind{};                  // character
  ShortText<20> FileName{};     // file name
  Le16 Value54{};
  Le16 Value56{};
  std::uint8_t Value58{};
  Le16 Value59{};
  std::uint8_t Value61{};
  std::uint8_t Value62{};
  std::uint8_t Value63{};
};
static_assert(sizeof(EventEntry) == 64);
static_assert(kIsRecord<EventEntry>);
// clang-format off
MORVANE_LAYOUT(EventEntry,
  MORVANE_FIELD(EventEntry, Value0, 0),
  MORVANE_FIELD(EventEntry, Description, 1),
  MORVANE_FIELD(EventEntry, Kind, 32),
  MORVANE_FIELD(EventEntry, FileName, 33),
  MORVANE_FIELD(EventEntry, Value54, 54),
  MORVANE_FIELD(EventEntry, Value56, 56),
  MORVANE_FIELD(EventEntry, Value58, 58),
  MORVANE_FIELD(EventEntry, Value59, 59),
  MORVANE_FIELD(EventEntry, Value61, 61),
  MORVANE_FIELD(EventEntry, Value62, 62),
  MORVANE_FIELD(EventEntry, Value63, 63));
// clang-format on

// events.dat, one record of 384 bytes: six events.
struct EventsRecord {
  std::array<EventEntry, 6> Entries{};  // entry e at 64 * e
};
static_assert(sizeof(EventsRecord) == 384);
static_assert(kIsRecord<EventsRecord>);
// clang-format off
MORVANE_LAYOUT(EventsRecord,
  MORVANE_FIELD(EventsRecord, Entries, 0));
// clang-format on

// laston.dat, one record of 88 bytes per caller.
struct LastOnRecord {
  Le16 Value0{};
  ShortText<36> CallerName{};  // caller's name
  Le16 Value39{};
  ShortText<30> CityState{};               // caller's city and state
  std::array<std::uint8_t, 16> Spare72{};  // spare, kept zero
};
static_assert(sizeof(LastOnRecord) == 88);
static_assert(kIsRecord<LastOnRecord>);
// clang-format off
MORVANE_LAYOUT(LastOnRecord,
  MORVANE_FIELD(LastOnRecord, Value0, 0),
  MORVANE_FIELD(LastOnRecord, CallerName, 2),
  MORVANE_FIELD(LastOnRecord, Value39, 39),
  MORVANE_FIELD(LastOnRecord, CityState, 41),
  MORVANE_SPARE(LastOnRecord, Spare72, 72));
// clang-format on

// misc.ext and sysop.ext, one record of 1420 bytes: twenty description lines.
struct ExtDescriptionRecord {
  std::array<ShortText<70>, 20> Lines{};  // entry e at 71 * e
};
static_assert(sizeof(ExtDescriptionRecord) == 1420);
static_assert(kIsRecord<ExtDescriptionRecord>);
// clang-format off
MORVANE_LAYOUT(ExtDescriptionRecord,
  MORVANE_FIELD(ExtDescriptionRecord, Lines, 0));
// clang-format on

}  // namespace morvane::records
