// SETUP: installs a new board in the current directory.
#include "host/failure.h"
#include "setup/driver.h"

namespace {

constexpr morvane::host::ProgramInfo kInfo{
    .name = "SETUP",
    .banner = morvane::setup::kBanner,
    .synopsis = "",
    .about =
        "Installs a new board in the current directory, which holds the unpacked\n"
        "distribution files and becomes the board's home directory. It creates the\n"
        "directory tree (DATA, MSGS, MENUS, TEXT, MISC, LOGS, TEMP, DLS, ARCS, PROT,\n"
        "FMAIL, NETMAIL), writes every data file with its default contents (MORVANE.DAT,\n"
        "USERS.DAT, USERS.IDX, MBOARDS.DAT, FBOARDS.DAT and more) and moves the data and\n"
        "distribution files into DATA, MISC and MENUS; MORVANE.DAT stays where it is.\n"
        "When MORVANE.DAT exists already, it asks \"Proceed? \" first: yes writes every\n"
        "data file anew. No at the start question erases the distribution files (*.EXT,\n"
        "*.ANS, *.1NS, *.ASC, *.CTL, *.MNU, *.DIR, *.TXT, *.BUL, *.MSG, *.DAT) from the\n"
        "current directory and ends with status 10; no at \"Proceed? \" ends with 1.\n"
        "\n"
        "Keys: Y, N, or Enter for yes at the two questions; Enter turns the pages and\n"
        "accepts a directory field. In a field a printable first key replaces the\n"
        "default; the arrows, Home, End, Ctrl+Left, Ctrl+Right, Ins, Del, Backspace and\n"
        "Ctrl+End edit; Esc restores the text as it was and ends the field. With the\n"
        "keys piped in, a newline is Enter. It takes no parameters.\n",
    .settings =
        "  MORVANE_SYSOP_PASSWORD    the sysop password to install (default TRELM)\n"
        "  MORVANE_SYSTEM_PASSWORD   the system password to install (default QUARN)\n",
    .manual = "man SETUP",
};

}  // namespace

int main(int argc, char** argv) {
  return morvane::host::RunProgram(
      argc, argv, kInfo, [](std::span<const std::string>) { return morvane::setup::RunSetup(); });
}
