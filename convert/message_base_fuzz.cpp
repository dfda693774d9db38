// Arbitrary bytes as a Renegade network table, a message path and message bases,
// converted one after another into the same message board buffer, as a run does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/convert_message_bases.h"
#include "convert/fuzz_input.h"
#include "testsupport/fuzz_max_len.h"

using namespace morvane;
using namespace morvane::convert;

// Inputs of the network table, the path and 64 message bases.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // This sum mirrors the layout LLVMFuzzerTestOneInput reads; a record added there needs its size
  // added here.
  morvane::fuzzing::DefaultMaxLen(argc, argv,
                                  sizeof(RenegadeNetworkRecord) + sizeof(ShortText<255>) +
                                      64 * sizeof(RenegadeMessageBaseRecord));
  return 0;
}

// Reads one input as a network record, a path, then message bases back to back, and checks each
// converted board against values worked out here from the same records.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto network = fuzz::RecordAt<RenegadeNetworkRecord>(data, size, 0);
  const auto path = fuzz::RecordAt<ShortText<255>>(data, size, sizeof(RenegadeNetworkRecord));
  const std::string msgPath = path->Get();

  // Kept outside the loop so that what one base leaves in the buffer is there for the next;
  // previousType starts at 0 to match the zeroed board.
  records::MessageBoardRecord board{};
  std::uint8_t previousType = 0;
  const std::size_t first = sizeof(RenegadeNetworkRecord) + sizeof(ShortText<255>);
  // The first pass runs even on empty input, and a partial last record gets a pass too, so
  // RecordAt must accept offsets at or past the end.
  for (std::size_t offset = first; offset == first || offset < size;
       offset += sizeof(RenegadeMessageBaseRecord)) {
    const auto base = fuzz::RecordAt<RenegadeMessageBaseRecord>(data, size, offset);
    FillMessageBoard(*base, *network, msgPath, board);

    const std::string fileName = base->FileName.Get();
    fuzz::Require(fileName.size() <= 8);  // whatever its length byte says
    fuzz::Require(board.BoardName.Get() == base->BaseName.Get());
    fuzz::Require(board.BoardFileName.Get() == fileName.substr(0, 8));
    // The joined path is cut at 40 characters: a 35-character msgPath with an 8-character name
    // makes 44, losing the name's last three letters and the backslash.
    fuzz::Require(board.MessagePath.Get() == (msgPath + fileName + "\\").substr(0, 40));
    fuzz::Require(board.OriginLine.Get() == base->Text203.Get());
    // A BaseType above 4 leaves the board's value alone: types 3 then 9 give 3 both times.
    const std::uint8_t wantType = base->BaseType <= 4 ? base->BaseType : previousType;
    fuzz::Require(board.Value399 == wantType);
    previousType = board.Value399;
    const unsigned flags = board.MessageBoardFlags.bits[0] |
                           static_cast<unsigned>(board.MessageBoardFlags.bits[1]) << 8;
    // Bits 4, 5 and 8 are set for every base; only bits 0, 1, 3 and 6 may vary.
    fuzz::Require((flags & 0x0130) == 0x0130 && (flags & ~0x017Bu) == 0);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto got = static_cast<std::uint16_t>(board.NetAddress[i].Get());
      std::uint16_t want = 0;
      // A number outside the table must give four zero words, not the previous base's address.
      if (base->AddressNumber < kRenegadeNetAddresses) {
        const auto& a = network->Addresses[base->AddressNumber];
        const std::uint16_t words[4] = {a.Zone.Get(), a.Net.Get(), a.Node.Get(), a.Point.Get()};
        want = words[i];
      }
      fuzz::Require(got == want);
    }
    fuzz::Require(board.Value423.Get() >= 0 && board.Value423.Get() <= 65535);
  }
  return 0;
}
