/*
 * Checks which key the decoder takes from the front of some bytes, how many bytes that uses up,
 * and when it waits for more. One parameterized test body calls DecodeKey once per table row and
 * compares the result; three tables feed it plain bytes, known escape sequences, and Esc or
 * sequences that give no key. A separate test cuts sequences short at each length and asks with
 * atEnd both false and true. The static asserts tie the key names to their numbers at compile
 * time, so the rows can expect names. DecodeKey keeps nothing between calls, so rows may run in
 * any order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "host/console/key_input.h"
#include "host/console/keys.h"

namespace morvane::host {
namespace {

using Status = DecodedKey::Status;

// The names below stand for the PC's numbers; the expectations use the names.
static_assert(key::kBackspace == 8 && key::kTab == 9 && key::kEnter == 13 && key::kEsc == 27);
// The decoder counts up from kF1 and kF6 inside the run 59 to 68, so F1 to F10 must stay
// consecutive. F12, at 134, lies outside that run and has a case of its own.
static_assert(scan::kCtrlAt == 3 && scan::kShiftTab == 15 && scan::kF1 == 59 && scan::kF5 == 63 &&
              scan::kF10 == 68 && scan::kF12 == 134);
static_assert(scan::kHome == 71 && scan::kUp == 72 && scan::kPageUp == 73 && scan::kLeft == 75 &&
              scan::kRight == 77 && scan::kEnd == 79 && scan::kDown == 80 &&
              scan::kPageDown == 81 && scan::kIns == 82 && scan::kDel == 83);
static_assert(scan::kCtrlLeft == 115 && scan::kCtrlRight == 116 && scan::kCtrlEnd == 117 &&
              scan::kCtrlHome == 119);

// Makes input readable in failure messages: "\x1b[A" becomes "ESC [ A ". The number after \x is
// decimal, so byte 0x80 prints as \x128.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Where char is signed, byte 0x80 would otherwise be -128 and print as a negative number.
    const auto b = static_cast<unsigned char>(c);
    if (b == control::kEscape)
      out += "ESC ";
    else if (b < 32 || b >= 127)
      out += "\\x" + std::to_string(b) + " ";
    else
      out += std::string(1, c) + " ";
  }
  return out;
}

// One row: the input, and what DecodeKey must answer. The bytes are a std::string because they may
// hold a NUL, which a plain literal would end at; such a row builds its string with an explicit
// length.
struct KeyCase {
  std::string bytes;
  bool atEnd;
  Status status;
  // Counts the Esc as well: ESC [ 1 ; 5 D is 6. It is 0 when the decoder waits for more.
  std::size_t consumed;
  // Compared only in rows that expect a key; 0 here together with a scan code means an extended
  // key.
  int code;
  int scan;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Without it a failing row would be shown as a dump of the object's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << Printable(c.bytes) << (c.atEnd ? "(at end)" : "");
}

class DecodeKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeyTable, Decodes) {
  const KeyCase& c = GetParam();
  const DecodedKey key = DecodeKey(c.bytes, c.atEnd);
  SCOPED_TRACE("bytes: " + Printable(c.bytes) + (c.atEnd ? "(at end)" : "(more may come)"));
  // EXPECT rather than ASSERT lets one failing row report the status, the length and the key
  // together.
  EXPECT_EQ(key.status, c.status);
  EXPECT_EQ(key.consumed, c.consumed);
  if (c.status == Status::kKey) {
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.scan, c.scan);
  }
}

// K rows name a code or a scan code, M rows take 0 bytes, and S rows take the whole sequence so
// that its tail does not turn up as typed keys.
constexpr Status K = Status::kKey;
constexpr Status M = Status::kNeedMore;
constexpr Status S = Status::kSkip;

// A lone CR has to wait, since an LF may follow and belong to the same Enter; at the end of input
// it is Enter at once. Empty input gives kNeedMore even at the end, so that status alone does not
// promise more bytes.
INSTANTIATE_TEST_SUITE_P(
    PlainBytes, DecodeKeyTable,
    ::testing::Values(
        KeyCase{"a", false, K, 1, 'a', 0}, KeyCase{"ab", false, K, 1, 'a', 0},
        KeyCase{" ", true, K, 1, ' ', 0}, KeyCase{"\x01", false, K, 1, 1, 0},
        KeyCase{"\x80", false, K, 1, 0x80, 0}, KeyCase{"\xFE", true, K, 1, 0xFE, 0},
        KeyCase{"\t", false, K, 1, key::kTab, 0},
        // NUL is Ctrl+@, an extended key of its own; never a bare 0.
        KeyCase{std::string(1, '\0'), false, K, 1, 0, scan::kCtrlAt},
        // Enter: newline, CR LF as one key, a lone CR.
        KeyCase{"\n", false, K, 1, key::kEnter, 0}, KeyCase{"\r\n", false, K, 2, key::kEnter, 0},
        KeyCase{"\r\nx", false, K, 2, key::kEnter, 0}, KeyCase{"\rx", false, K, 1, key::kEnter, 0},
        KeyCase{"\r\r", false, K, 1, key::kEnter, 0}, KeyCase{"\r", false, M, 0, 0, 0},
        KeyCase{"\r", true, K, 1, key::kEnter, 0}, KeyCase{"\n\n", false, K, 1, key::kEnter, 0},
        // Backspace, whichever byte the terminal sends.
        KeyCase{"\x7f", false, K, 1, key::kBackspace, 0},
        KeyCase{"\b", false, K, 1, key::kBackspace, 0}, KeyCase{"", false, M, 0, 0, 0},
        KeyCase{"", true, M, 0, 0, 0}));

// The modifier is 1 plus a bit set in which 4 is Ctrl: 5 and 6 leave 4 and 5, both with Ctrl,
// while 2 and 3 leave 1 and 2, without it. Tilde numbers are offsets within two runs: 15 is kF1 +
// 4, which is F5, and 21 is kF6 + 4, which is F10.
INSTANTIATE_TEST_SUITE_P(EscapeSequences, DecodeKeyTable,
                         ::testing::Values(KeyCase{"\x1b[A", false, K, 3, 0, scan::kUp},
                                           KeyCase{"\x1b[B", false, K, 3, 0, scan::kDown},
                                           KeyCase{"\x1b[C", false, K, 3, 0, scan::kRight},
                                           KeyCase{"\x1b[D", false, K, 3, 0, scan::kLeft},
                                           KeyCase{"\x1bOA", false, K, 3, 0, scan::kUp},
                                           KeyCase{"\x1bOB", false, K, 3, 0, scan::kDown},
                                           KeyCase{"\x1bOC", false, K, 3, 0, scan::kRight},
                                           KeyCase{"\x1bOD", false, K, 3, 0, scan::kLeft},
                                           KeyCase{"\x1b[H", false, K, 3, 0, scan::kHome},
                                           KeyCase{"\x1b[F", false, K, 3, 0, scan::kEnd},
                                           KeyCase{"\x1bOH", false, K, 3, 0, scan::kHome},
                                           KeyCase{"\x1bOF", false, K, 3, 0, scan::kEnd},
                                           KeyCase{"\x1b[1~", false, K, 4, 0, scan::kHome},
                                           KeyCase{"\x1b[4~", false, K, 4, 0, scan::kEnd},
                                           KeyCase{"\x1b[7~", false, K, 4, 0, scan::kHome},
                                           KeyCase{"\x1b[8~", false, K, 4, 0, scan::kEnd},
                                           KeyCase{"\x1b[2~", false, K, 4, 0, scan::kIns},
                                           KeyCase{"\x1b[3~", false, K, 4, 0, scan::kDel},
                                           KeyCase{"\x1b[5~", false, K, 4, 0, scan::kPageUp},
                                           KeyCase{"\x1b[6~", false, K, 4, 0, scan::kPageDown},
                                           KeyCase{"\x1b[1;5D", false, K, 6, 0, scan::kCtrlLeft},
                                           KeyCase{"\x1b[1;5C", false, K, 6, 0, scan::kCtrlRight},
                                           KeyCase{"\x1b[1;5F", false, K, 6, 0, scan::kCtrlEnd},
                                           KeyCase{"\x1b[1;5H", false, K, 6, 0, scan::kCtrlHome},
                                           KeyCase{"\x1b[4;5~", false, K, 6, 0, scan::kCtrlEnd},
                                           KeyCase{"\x1bOd", false, K, 3, 0, scan::kCtrlLeft},
                                           KeyCase{"\x1bOc", false, K, 3, 0, scan::kCtrlRight},
                                           // Other modifiers (Shift, Alt) keep the plain key.
                                           KeyCase{"\x1b[1;2D", false, K, 6, 0, scan::kLeft},
                                           KeyCase{"\x1b[1;3C", false, K, 6, 0, scan::kRight},
                                           // Ctrl with Shift is still Ctrl.
                                           KeyCase{"\x1b[1;6D", false, K, 6, 0, scan::kCtrlLeft},
                                           // Function keys.
                                           KeyCase{"\x1bOP", false, K, 3, 0, scan::kF1},
                                           KeyCase{"\x1b[15~", false, K, 5, 0, scan::kF5},
                                           KeyCase{"\x1b[21~", false, K, 5, 0, scan::kF10},
                                           KeyCase{"\x1b[24~", false, K, 5, 0, scan::kF12},
                                           KeyCase{"\x1b[[A", false, K, 4, 0, scan::kF1},
                                           KeyCase{"\x1b[Z", false, K, 3, 0, scan::kShiftTab},
                                           // The sequence ends where its final byte is.
                                           KeyCase{"\x1b[Axyz", false, K, 3, 0, scan::kUp},
                                           KeyCase{"\x1b[3~\x1b[3~", false, K, 4, 0, scan::kDel}));

// The rows with twenty digits exceed the limit of 16 body bytes, so they give Esc with or without
// a final byte instead of waiting on. In the row with "<", that character counts as a parameter
// byte, so the sequence is still measured to its final M, 9 bytes, before it is skipped.
INSTANTIATE_TEST_SUITE_P(
    EscAndUnknown, DecodeKeyTable,
    ::testing::Values(
        // Esc alone, or before a byte that starts no sequence, is the Esc key.
        KeyCase{"\x1b", false, M, 0, 0, 0}, KeyCase{"\x1b", true, K, 1, key::kEsc, 0},
        KeyCase{"\x1bx", false, K, 1, key::kEsc, 0}, KeyCase{"\x1b\x1b", false, K, 1, key::kEsc, 0},
        KeyCase{"\x1b\r", false, K, 1, key::kEsc, 0},
        // An unfinished sequence waits for more, or is Esc when no more comes.
        KeyCase{"\x1b[", false, M, 0, 0, 0}, KeyCase{"\x1b[", true, K, 1, key::kEsc, 0},
        KeyCase{"\x1bO", false, M, 0, 0, 0}, KeyCase{"\x1bO", true, K, 1, key::kEsc, 0},
        KeyCase{"\x1b[1;5", false, M, 0, 0, 0}, KeyCase{"\x1b[1;5", true, K, 1, key::kEsc, 0},
        KeyCase{"\x1b[[", false, M, 0, 0, 0}, KeyCase{"\x1b[[", true, K, 1, key::kEsc, 0},
        // A complete sequence that is no PC key is dropped whole.
        KeyCase{"\x1b[99~", false, S, 5, 0, 0}, KeyCase{"\x1b[E", false, S, 3, 0, 0},
        KeyCase{"\x1b[<0;3;4M", false, S, 9, 0, 0}, KeyCase{"\x1b[?1c", false, S, 5, 0, 0},
        KeyCase{"\x1b[2 q", false, S, 5, 0, 0}, KeyCase{"\x1b[~", false, S, 3, 0, 0},
        KeyCase{"\x1bOx", false, S, 3, 0, 0}, KeyCase{"\x1b[3;5;7A", false, S, 8, 0, 0},
        // Bytes that cannot belong to a sequence: Esc, the rest comes as keys.
        KeyCase{"\x1b[\x01", false, K, 1, key::kEsc, 0},
        KeyCase{"\x1b[1\xC3", false, K, 1, key::kEsc, 0},
        KeyCase{"\x1b[" + std::string(20, '1') + "~", false, K, 1, key::kEsc, 0},
        KeyCase{"\x1b[" + std::string(20, '1'), false, K, 1, key::kEsc, 0}));

// Every proper prefix of a known sequence waits for more when more may come.
TEST(DecodeKey, PrefixesOfSequencesNeedMore) {
  // An entry fits here only if it decodes to one key using all its bytes and none of its shorter
  // prefixes is already complete.
  const std::string sequences[] = {"\x1b[A",    "\x1bOH",   "\x1b[1~", "\x1b[3~", "\x1b[1;5D",
                                   "\x1b[1;5F", "\x1b[15~", "\x1b[[B", "\r\n"};
  for (const std::string& sequence : sequences) {
    // Starts at 1 because the empty prefix gives kNeedMore even at the end, which the second
    // expectation below would reject.
    for (std::size_t n = 1; n < sequence.size(); ++n) {
      const std::string prefix = sequence.substr(0, n);
      SCOPED_TRACE("prefix: " + Printable(prefix));
      EXPECT_EQ(DecodeKey(prefix, false).status, Status::kNeedMore);
      // The key differs by entry: a cut escape sequence gives Esc, a cut CR LF gives Enter. Only
      // the status is compared, so both pass.
      EXPECT_EQ(DecodeKey(prefix, true).status, Status::kKey);
    }
    SCOPED_TRACE("whole: " + Printable(sequence));
    // Asked with more input possible, so a finished sequence must be recognised without waiting
    // for another byte.
    const DecodedKey whole = DecodeKey(sequence, false);
    EXPECT_EQ(whole.status, Status::kKey);
    EXPECT_EQ(whole.consumed, sequence.size());
  }
}

}  // namespace
}  // namespace morvane::host
