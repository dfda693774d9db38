// MVFLAGS: applies one change to every user account.
#include "flagutil/mass_update.h"
#include "host/board_lock.h"
#include "host/program.h"

namespace {

// The "--dry-run" spelling here must stay the same as the one main looks up with Has, as nothing
// else ties the two together. kInfo below refers to this table, so it has to come first.
constexpr morvane::host::OptionSpec kOptions[] = {
    {"--dry-run", "",
     "      with the keys as usual, say for each change how many accounts it would alter\n"
     "      (and how many hold the value already) in which file, and change nothing\n"},
    morvane::host::kWaitOption,
    morvane::host::kOnlineOption,
    morvane::host::kOtherBoardOption,
};

// The help text repeats rules that mass_update.cpp carries out, so a change there needs one here:
// both passes over the accounts start at k = 1, which leaves record 0 alone, and a start menu
// typed as NEWUSERS1 is cut to the field's capacity and stored as NEWUSERS.
constexpr morvane::host::ProgramInfo kInfo{
    .name = "MVFLAGS",
    .banner = morvane::flagutil::kBanner,
    .synopsis = "",
    .about =
        "Applies one change to every user account of the board. Run it in the board's\n"
        "home directory, the one that holds MORVANE.DAT, which names the data directory;\n"
        "it rewrites USERS.DAT there in place, account by account (record 0 is never\n"
        "touched), and no other file. The old bytes of every field it changes are kept in\n"
        "the board's history (MVHIST in the home): the last line on standard error names\n"
        "the way back, \"Undo: morvane undo 12 (C:\\BBS\\MVHIST\\H0000012)\".\n"
        "\n"
        "Keys: 1 or 2 add or remove AF flags, 3 or 4 AR flags (type the letters, then\n"
        "Enter); 5 sets the start menu (a name, then Enter; cut to 8 characters); 6 sets\n"
        "the scheme conference (one digit key); Q quits. With the keys piped in, a\n"
        "newline is Enter. It takes no DOS parameters.\n"
        "\n"
        "It names the data directory it changes on standard error and holds the board\n"
        "lock (MVLOCK.DAT there) from then to its end: another program that changes the\n"
        "board waits, and MVFLAGS waits for one (status 75 when the wait ends first).\n"
        "It refuses (status 76) while another process, the board online, holds USERS.DAT\n"
        "open, unless --online; and (status 77) a data directory that belongs to another\n"
        "board's home, unless the sysop says yes on the terminal or --other-board.\n",
    .settings = "",
    .manual = "man MVFLAGS",
    .options = kOptions,
};

}  // namespace

// RunMassUpdateUtility returns only 0, once Q ends its menu loop, so the statuses 75 to 77 named
// in the help never come from its return value.
int main(int argc, char** argv) {
  return morvane::host::RunProgram(argc, argv, kInfo, [](const morvane::host::CommandLine& line) {
    // With --dry-run the run takes a shared lock, opens the user file for reading and uses only
    // the wait setting of this access; otherwise the whole access goes to BeginBoardChange.
    return morvane::flagutil::RunMassUpdateUtility(morvane::host::BoardAccessFrom(line, "MVFLAGS"),
                                                   line.Has("--dry-run"));
  });
}
