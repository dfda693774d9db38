// MVSTR: compiles the board's prompt-string control files, or exports one back.
#include "host/board_lock.h"
#include "host/program.h"
#include "strcomp/driver.h"

namespace {

// Only --utf8 is spelled out here; the other two are shared definitions from the host code, so
// their wording changes there. main asks for "--utf8" by the same spelling, and both places must
// change together. The switch belongs to an export: a compile given it ends with status 2.
constexpr morvane::host::OptionSpec kOptions[] = {
    morvane::host::kWaitOption,
    morvane::host::kOtherBoardOption,
    {"--utf8", "",
     "      /EXPORT: write the control file in UTF-8 for an editor on Linux, not in the\n"
     "      board's CP437 (MVSTR reads both back)\n"},
};

// The initialisers have to follow the order in which ProgramInfo declares its members, or the
// build fails. The help text is written by hand: the statuses, file names and compile order in it
// are not derived from the code that carries them out, so a change of behaviour has to be brought
// in here too.
constexpr morvane::host::ProgramInfo kInfo{
    .name = "MVSTR",
    .banner = morvane::strcomp::kBanner,
    .synopsis = "[/INIT]\n/EXPORT number [--utf8]\n? | /?",
    .about =
        "Compiles the board's prompt strings: each control file MORVSTR0.CTL to\n"
        "MORVSTR9.CTL and MORVSTR.CTL in the data directory goes into its string table,\n"
        "STRING0.DAT to STRING9.DAT and STRING.DAT. Run it in the board's home\n"
        "directory, the one that holds MORVANE.DAT, which names the data directory.\n"
        "\n"
        "  (none)          compile every control file there is, MORVSTR.CTL last; a\n"
        "                  missing one is passed over and its string table left alone\n"
        "  /INIT           the same, emptying STRING1.DAT before MORVSTR1.CTL goes in\n"
        "  /EXPORT number  write string table number (0 to 9, 10 for STRING.DAT) back\n"
        "                  out as its control file, replacing it (/export works too)\n"
        "  ? or /?         show the usage lines\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Before it writes, it names the data directory on standard error and takes the\n"
        "board lock (MVLOCK.DAT there), waiting for another program that changes the\n"
        "board (status 75 when the wait ends first). It refuses (status 76) while another\n"
        "process, the board online, holds a table or control file it would replace\n"
        "open, and (status 77) a data directory that belongs to another board's home\n"
        "unless the sysop says yes on the terminal or --other-board.\n"
        "\n"
        "Only the first parameter decides, letter case included; any other compiles\n"
        "all. MVSTR reads no keys. The tables and control files it replaces are kept in\n"
        "the board's history (MVHIST): morvane undo takes the run back.\n"
        "A control file that is valid UTF-8 (a Linux editor's) is read as UTF-8 and\n"
        "stored in CP437, a character CP437 lacks as \"?\"; any other is CP437. Standard\n"
        "error names such characters, lines that look like a keyword but name none\n"
        "(with the nearest keyword) and values cut to their field, each with its line.\n"
        "\n"
        "After SETUP, MVSTR comes next: a new board has no string tables yet. A sample\n"
        "control file and a short guide are in /usr/share/doc/morvane-tools/examples/\n"
        "(strcomp/sample/ in the source): copy MORVSTR.CTL into the data directory and\n"
        "run MVSTR in the board's home directory.\n",
    .settings = "",
    .manual = "man MVSTR",
    .options = kOptions,
};

}  // namespace

// Whatever RunProgram returns becomes the exit status, which a script can test: 0 for a finished
// compile, 2 when there was no control file.
int main(int argc, char** argv) {
  return morvane::host::RunProgram(argc, argv, kInfo, [](const morvane::host::CommandLine& line) {
    // The arguments go on in their order, because the first picks the action and /EXPORT takes its
    // number from the second. "MVSTR" is written out again here, apart from kInfo.name, so a
    // rename touches both.
    return morvane::strcomp::RunStringCompiler(line.args, line.Has("--utf8"),
                                               morvane::host::BoardAccessFrom(line, "MVSTR"));
  });
}
