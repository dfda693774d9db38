// Arbitrary bytes as Renegade accounts, converted one after another into the same user
// record and index entry buffers, as a run does.
#include <cstddef>
#include <cstdint>

#include "convert/convert_users.h"
#include "convert/fuzz_input.h"
#include "testsupport/fuzz_max_len.h"

using namespace morvane;
using namespace morvane::convert;

// Inputs of 32 accounts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  morvane::fuzzing::DefaultMaxLen(argc, argv, 32 * sizeof(RenegadeUserRecord));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::UserRecord user{};
  records::UserIndexRecord entry{};
  std::int16_t k = 0;
  for (std::size_t offset = 0; offset == 0 || offset < size;
       offset += sizeof(RenegadeUserRecord), ++k) {
    const auto renegade = fuzz::RecordAt<RenegadeUserRecord>(data, size, offset);
    FillUser(*renegade, k, user, entry);

    fuzz::Require(user.UserName.Get() == renegade->UserName.Get());
    fuzz::Require(entry.UserName.Get() == renegade->UserName.Get());
    fuzz::Require(user.ComputerType.Get() == renegade->ComputerType.Get().substr(0, 30));
    fuzz::Require(user.Text367.Get() == renegade->Text361.Get());
    fuzz::Require(user.Flag365.Get() == ((renegade->RenegadeStatusByte & 1) != 0));
    fuzz::Require(entry.UserNumber.Get() == k);
    // Letters only: "@" and the five characters after "Z" never come through.
    fuzz::Require((user.ARFlags.bits[0] & 0x01) == 0 && (user.ARFlags.bits[3] & 0xF8) == 0);
    for (char c = 'A'; c <= 'Z'; ++c) {
      fuzz::Require(user.ARFlags.Has(c) == renegade->ARFlags.Has(c));
    }
    fuzz::Require(user.AFFlags.bits[0] == 0x80 && user.AFFlags.bits[1] == 0 &&
                  user.AFFlags.bits[2] == 0 && user.AFFlags.bits[3] == 0);
    // Options 3, 11, 14, 17 and 27 to 31 are never set.
    for (unsigned n : {3u, 11u, 14u, 17u, 27u, 28u, 29u, 30u, 31u}) {
      fuzz::Require(!user.OptionFlags.Has(n));
    }
    fuzz::Require(user.StatusFlag.value <= 1 && entry.StatusFlag.value == user.StatusFlag.value);
    // No active account without a name or a password.
    if (k > 0 && !user.StatusFlag.Get()) {
      fuzz::Require(!records::IsBlankText(user.UserName.Get()) &&
                    !records::IsBlankText(user.Password.Get()));
    }
    fuzz::Require(user.Value513 == 1 || user.Value513 == 2);
    fuzz::Require(user.StartMenu.Get() == "MAIN" && user.SchemeConference == 1);
  }
  return 0;
}
