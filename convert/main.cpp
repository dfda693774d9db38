// R2M: converts a Renegade v10.05 board's users, message bases and file bases.
#include "convert/driver.h"
#include "host/board_lock.h"
#include "host/program.h"

namespace {

// The options R2M accepts, handed to RunProgram through kInfo. main looks the first one up by its
// spelling, so a change to "--into" here must be made there too.
constexpr morvane::host::OptionSpec kOptions[] = {
    {"--into", "HOME",
     "      put the results into the Morvane board whose home is HOME (a DOS path,\n"
     "      C:\\BBS): USERS.DAT, USERS.IDX, MBOARDS.DAT and FBOARDS.DAT (keeping its\n"
     "      private file board, record 0) and the message folders, then check them\n"},
    morvane::host::kWaitOption,
    morvane::host::kOtherBoardOption,
};

// The synopsis and the help text are plain literals, not built from kOptions: an option added or
// renamed there, or an exit status changed in the converter, has to be changed here by hand.
constexpr morvane::host::ProgramInfo kInfo{
    .name = "R2M",
    .banner = morvane::convert::kBanner,
    .synopsis = "[--into HOME] [--wait SECONDS] [--other-board]",
    .about =
        "Converts a Renegade v10.05 board. Run it in the Renegade board's home\n"
        "directory, the one that holds RENEGADE.DAT, which names the Renegade data\n"
        "directory. From FBASES.DAT, MBASES.DAT with NETWORK.DAT, USERS.DAT and\n"
        "USERS.IDX there it writes, in the same directory, FBOARDS.DAT, MBOARDS.DAT,\n"
        "USERS.MVD and USERS.NEX; the Renegade files stay as they were. With --into HOME\n"
        "it puts them into the Morvane board too (see the option below).\n"
        "\n"
        "Keys: Y or y at \"Do you wish to continue? [Y/N] :\" converts, any other key\n"
        "goes straight to the closing screen; Enter ends it. With the keys piped in, a\n"
        "newline is Enter. It takes no DOS parameters. Declining ends with status 10.\n"
        "\n"
        "Before it converts, it names the Renegade data directory on standard error and\n"
        "takes the lock of that directory (MVLOCK.DAT there), waiting for another\n"
        "program that writes there (status 75 when the wait ends first); it refuses\n"
        "(status 76) while another process holds one of the four files open. With\n"
        "--into, it does the same for the board's data folder before it puts anything in.\n",
    .settings = "",
    .manual = "man R2M (the R2M.DOC that the opening screen asks you to read)",
    .options = kOptions,
};

}  // namespace

// Does no converting itself: RunProgram hands the lambda the command line, the lambda turns it
// into ConverterOptions, and the status RunConverter gives goes back through RunProgram.
int main(int argc, char** argv) {
  return morvane::host::RunProgram(argc, argv, kInfo, [](const morvane::host::CommandLine& line) {
    morvane::convert::ConverterOptions options;
    // The pointer is null when --into was not given; options.into then keeps its default.
    if (const std::string* home = line.Value("--into")) options.into = *home;
    // Set with or without --into, because a plain conversion also takes the lock of the Renegade
    // data directory.
    options.access = morvane::host::BoardAccessFrom(line, "R2M");
    return morvane::convert::RunConverter(options);
  });
}
