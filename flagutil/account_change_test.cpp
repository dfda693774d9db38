// One change worked out from the sysop's input and applied to accounts, in process: the
// bytes of each account after it, against the stored offsets of the one field the
// option names (AR flags at 380, AF flags at 384, the start menu at 503, the scheme
// conference at 522).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "flagutil/account_bytes.h"
#include "flagutil/mass_update.h"
#include "testsupport/record_bytes.h"

namespace morvane::flagutil {
namespace {

using records::UserRecord;
using testsupport::RecordAt;
using testsupport::RecordBytes;
using namespace userbytes;

// The sysop's input as literals: a std::string member in these cases makes GCC 12 at -O3
// warn of an uninitialised string that is not there.
struct Input {
  const char* line;
  char key = 0;
};

struct Case {
  const char* what;
  MassOption option;
  Input input;
  std::size_t at;      // the offset of the field that changes
  std::string before;  // the field's bytes before (each account's own when empty)
  std::string after;   // and after
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class AccountChangeBytes : public ::testing::TestWithParam<Case> {};

TEST_P(AccountChangeBytes, OnlyTheOptionsFieldChangesInEveryAccount) {
  const Case& c = GetParam();
  const AccountChange change(c.option, ChangeInput{c.input.line, c.input.key});
  // One change serves every account: each gets the same field, the rest stays its own.
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE("account " + std::to_string(seed));
    std::string bytes = AccountBytes(seed);
    if (!c.before.empty()) bytes.replace(c.at, c.before.size(), c.before);
    UserRecord user = RecordAt<UserRecord>(bytes);
    change.Apply(user);
    std::string expected = bytes;
    expected.replace(c.at, c.after.size(), c.after);
    EXPECT_EQ(RecordBytes(user), expected);
  }
}

const std::string kAllFlags(4, '\xff');

INSTANTIATE_TEST_SUITE_P(
    EachOption, AccountChangeBytes,
    ::testing::Values(
        // "@" is byte 0 bit 0, "A" bit 1, "G" bit 7, "H" byte 1 bit 0, "Z" byte 3 bit 2.
        Case{"AF added",
             MassOption::kAddAFFlags,
             {"AB 1G"},
             kAFFlags,
             kNoFlags,
             std::string("\x86\0\0\0", 4)},
        Case{"AF added to those held",
             MassOption::kAddAFFlags,
             {"AAZ"},
             kAFFlags,
             std::string("\0\x01\0\0", 4),
             std::string("\x02\x01\0\x04", 4)},
        Case{"AF: the six that are no letter",
             MassOption::kAddAFFlags,
             {"@[\\]^_"},
             kAFFlags,
             kNoFlags,
             std::string("\x01\0\0\xf8", 4)},
        Case{"AF: no flag characters",
             MassOption::kAddAFFlags,
             {"09 !?`{|}~"},
             kAFFlags,
             kNoFlags,
             kNoFlags},
        Case{"AF removed",
             MassOption::kRemoveAFFlags,
             {"AB"},
             kAFFlags,
             kAllFlags,
             std::string("\xf9\xff\xff\xff", 4)},
        Case{"AF: nothing removed",
             MassOption::kRemoveAFFlags,
             {""},
             kAFFlags,
             kAllFlags,
             kAllFlags},
        Case{"AR added",
             MassOption::kAddARFlags,
             {"XYZ"},
             kARFlags,
             kNoFlags,
             std::string("\0\0\0\x07", 4)},
        Case{"AR removed",
             MassOption::kRemoveARFlags,
             {"GH"},
             kARFlags,
             kAllFlags,
             std::string("\x7f\xfe\xff\xff", 4)},
        // The name's length and characters; the bytes behind keep the old name's tail.
        Case{"start menu cut to 8",
             MassOption::kStartMenu,
             {"NEWUSERS1"},
             kStartMenu,
             "\x08MAINMENU",
             "\x08NEWUSERS"},
        Case{"start menu shorter",
             MassOption::kStartMenu,
             {"ABC"},
             kStartMenu,
             "\x08MAINMENU",
             "\x03"
             "ABCNMENU"},
        Case{"scheme conference 7",
             MassOption::kSchemeConference,
             {"", '7'},
             kSchemeConference,
             "\x05",
             "\x07"},
        Case{"scheme conference 0",
             MassOption::kSchemeConference,
             {"", '0'},
             kSchemeConference,
             "\x05",
             std::string(1, '\0')},
        Case{"scheme conference from no digit",
             MassOption::kSchemeConference,
             {"", 'x'},
             kSchemeConference,
             "\x05",
             std::string(1, '\0')},
        Case{"scheme conference from an extended key",
             MassOption::kSchemeConference,
             {"", 0},
             kSchemeConference,
             "\x05",
             std::string(1, '\0')}));

}  // namespace
}  // namespace morvane::flagutil
