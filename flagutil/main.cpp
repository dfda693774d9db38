// MVFLAGS: applies one change to every user account.
#include "flagutil/mass_update.h"
#include "host/program.h"

namespace {

constexpr morvane::host::ProgramInfo kInfo{
    .name = "MVFLAGS",
    .banner = morvane::flagutil::kBanner,
    .synopsis = "",
    .about =
        "Applies one change to every user account of the board. Run it in the board's\n"
        "home directory, the one that holds MORVANE.DAT, which names the data directory;\n"
        "it rewrites USERS.DAT there in place, account by account (record 0 is never\n"
        "touched), and no other file.\n"
        "\n"
        "Keys: 1 or 2 add or remove AF flags, 3 or 4 AR flags (type the letters, then\n"
        "Enter); 5 sets the start menu (a name, then Enter; cut to 8 characters); 6 sets\n"
        "the scheme conference (one digit key); Q quits. With the keys piped in, a\n"
        "newline is Enter. It takes no parameters.\n",
    .settings = "",
    .manual = "man MVFLAGS",
};

}  // namespace

int main(int argc, char** argv) {
  return morvane::host::RunProgram(argc, argv, kInfo, [](std::span<const std::string>) {
    return morvane::flagutil::RunMassUpdateUtility();
  });
}
