// MVFLAGS, the mass user update: one change (an AF or AR flag added or removed, the
// start menu or the scheme conference set) applied to every account of the user file.
#pragma once

#include <string>
#include <string_view>

#include "host/board_lock.h"
#include "host/console/console.h"
#include "records/user.h"

namespace morvane::flagutil {

// The banner line: the title above the menu, and what --version names.
inline constexpr std::string_view kBanner = "Morvane BBS StartMenu - AF/AR Flag Utility";

// The menu's six changes, numbered as the sysop picks them.
enum class MassOption : int {
  kAddAFFlags = 1,
  kRemoveAFFlags = 2,
  kAddARFlags = 3,
  kRemoveARFlags = 4,
  kStartMenu = 5,
  kSchemeConference = 6,
};

// What the sysop typed for an option: the upper-cased line (options 1 to 5) or the
// key as pressed (option 6).
struct ChangeInput {
  std::string line;
  char key = 0;
};

// One change, worked out once from the sysop's input and then applied to each account.
class AccountChange {
 public:
  AccountChange(MassOption option, const ChangeInput& input);
  // Changes the one field the option names; every other byte stays as it was.
  void Apply(records::UserRecord& user) const;

 private:
  MassOption option_;
  records::FlagLetterSet flags_;  // the line's flag characters: one mask for every account
  std::string startMenu_;         // the start menu, cut to its field's capacity
  std::uint8_t schemeConference_ = 0;
};

// The user file's DOS name: the data directory followed by "users.dat".
std::string UserFileName(const records::ShortText<79>& dataPath);

// Runs option `option` over the user file `userFileName`: opens the file (before any
// prompt, so a missing file fails at once), asks for the option's input, rewrites
// accounts 1 to N - 1 in place and names each, then closes the file. A start menu
// name that is empty or only blanks, or a scheme conference key that is no digit,
// changes no account and says so in one line.
// With `dryRun` nothing is written: one line says how many accounts the change would
// alter in the file and how many hold the value already.
void MassUpdate(MassOption option, std::string_view userFileName, host::Console& console,
                bool dryRun = false);

// The whole program: title, configuration, the board lock (held to the end), the menu
// until Q. Gives the exit code.
int RunMassUpdateUtility(const host::BoardAccess& access = {}, bool dryRun = false);

}  // namespace morvane::flagutil
