// SETUP: installs a new board in the current directory.
#include "host/board_lock.h"
#include "host/program.h"
#include "setup/driver.h"

namespace {

// An empty second string marks a switch that takes no value; "DIR" is the placeholder shown for an
// option that needs one. Each help text carries its own indentation and final newline, so a new
// entry has to do the same to line up. The limits on the directories differ: AnswerFault allows 40
// characters for the attach directory and 79 for the data, archive and protocol ones, counted in
// the stored form. C:\BBS\FMAIL therefore counts as 13 characters, not 12, because StoredDirectory
// ends it with a backslash.
constexpr morvane::host::OptionSpec kOptions[] = {
    {"--defaults", "", "      install with every default, asking nothing\n"},
    {"--data", "DIR", "      the data directory (DOS path; default the home's DATA\\)\n"},
    {"--attach", "DIR", "      the attached file directory (default FMAIL\\)\n"},
    {"--archive", "DIR", "      the archive utilities directory (default ARCS\\)\n"},
    {"--protocol", "DIR", "      the protocol utilities directory (default PROT\\)\n"},
    {"--reinstall", "",
     "      with the others: install over an existing board, keeping every file it\n"
     "      replaces in the board's history (morvane undo takes it back)\n"},
    {"--dry-run", "",
     "      say what the run would make, write, replace and move, and where (DOS\n"
     "      names and host paths), and change nothing: no file, no folder, no\n"
     "      history entry, no lock; with the others, or alone for the defaults\n"},
    morvane::host::kWaitOption,
    morvane::host::kOtherBoardOption,
};

// The synopsis starts with a newline so that its first form is empty: SETUP alone, which asks its
// questions. Adjacent literals join with nothing between them, so each line of the long texts
// needs its own newline. The texts repeat facts that the code holds elsewhere, such as option
// names, folder names, exit statuses and default passwords; nothing here ties them together, so a
// change to one must be made in both places. The designated initializers must stay in the order in
// which ProgramInfo declares its fields.
constexpr morvane::host::ProgramInfo kInfo{
    .name = "SETUP",
    .banner = morvane::setup::kBanner,
    .synopsis =
        "\n"
        "--defaults [--reinstall]\n"
        "[--data DIR] [--attach DIR] [--archive DIR] [--protocol DIR] [--reinstall]\n"
        "--dry-run [--defaults] [--data DIR ...] [--reinstall]",
    .about =
        "Installs a new board in the current directory, which holds the unpacked\n"
        "distribution files and becomes the board's home directory. It creates the\n"
        "directory tree (DATA, MSGS, MENUS, TEXT, MISC, LOGS, TEMP, DLS, ARCS, PROT,\n"
        "FMAIL, NETMAIL), writes every data file with its default contents (MORVANE.DAT,\n"
        "USERS.DAT, USERS.IDX, MBOARDS.DAT, FBOARDS.DAT and more) and moves the data and\n"
        "distribution files into DATA, MISC and MENUS; MORVANE.DAT stays where it is.\n"
        "When MORVANE.DAT or any other file it would write exists already, it asks\n"
        "\"Proceed? \" first, naming the board's history (MVHIST under the home) that\n"
        "keeps every file it replaces; yes writes every data file anew. No at the start\n"
        "question offers to erase the distribution files (*.EXT,\n"
        "*.ANS, *.1NS, *.ASC, *.CTL, *.MNU, *.DIR, *.TXT, *.BUL, *.MSG, *.DAT) from the\n"
        "current directory and ends with status 10; no at \"Proceed? \" ends with 1.\n"
        "\n"
        "Keys: Y, N, or Enter for yes at the two questions; Enter turns the pages and\n"
        "accepts a directory field. In a field a printable first key replaces the\n"
        "default; the arrows, Home, End, Ctrl+Left, Ctrl+Right, Ins, Del, Backspace and\n"
        "Ctrl+End edit; Esc restores the text as it was and ends the field. With the\n"
        "keys piped in, a newline is Enter.\n"
        "\n"
        "With --defaults, or any of the directory options, it reads no key: no pauses, no\n"
        "questions; each directory given is checked as its field would check it (status\n"
        "2 when refused) and the others take their defaults. Over an existing board it\n"
        "refuses (status 1) unless --reinstall is given. With --dry-run it checks the\n"
        "same way, then lists on standard output each folder it would make, each file\n"
        "it would create or replace and each file it would move, by DOS name and host\n"
        "path, and the history entry and lock it would take; it changes nothing.\n"
        "\n"
        "Every run that changes files is one entry of the board's history; the last line\n"
        "on standard error names it: \"Undo: morvane undo 12 (C:\\BBS\\MVHIST\\H0000012)\".\n"
        "\n"
        "Before the first file is written it names the data directory on standard error\n"
        "and takes the board lock (MVLOCK.DAT there), waiting for another program that\n"
        "changes the board (status 75 when the wait ends first). Over a board it refuses\n"
        "(status 76) while another process, the board online, holds a file it would\n"
        "replace open, and (status 77) a data directory that belongs to another board's\n"
        "home unless the sysop says yes on the terminal or --other-board.\n",
    .settings =
        "  MORVANE_SYSOP_PASSWORD    the sysop password to install (default TRELM)\n"
        "  MORVANE_SYSTEM_PASSWORD   the system password to install (default QUARN)\n",
    .manual = "man SETUP",
    .options = kOptions,
};

}  // namespace

// The process exit status is whatever RunProgram returns, so main adds no status of its own.
int main(int argc, char** argv) {
  // The clock is declared outside the lambda, which holds only a reference to it, and so lives
  // until RunProgram has returned.
  const morvane::host::SystemClock clock;
  // RunProgram gets the raw arguments together with kInfo, whose option table describes them, and
  // hands the lambda a CommandLine, so nothing here reads argv itself.
  return morvane::host::RunProgram(argc, argv, kInfo, [&](const morvane::host::CommandLine& line) {
    return morvane::setup::RunSetup(line, clock);
  });
}
