// The installer's driver: the existing-installation warning, the introduction, the
// start question, the directory questions, the creation sequence and the closing
// screens, or the decline path that clears the distribution files away.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/command_line.h"
#include "host/console/console.h"
#include "setup/install_state.h"

namespace morvane::setup {

// The banner line: the introduction's title marquee scrolls it, --version names it.
inline constexpr std::string_view kBanner =
    "Morvane Bulletin Board Installation for v7.01 ALPHA II";

// Exit codes of the installer.
inline constexpr int kInstalled = 0;
inline constexpr int kDeclinedOverwrite = 1;  // an existing installation was kept
inline constexpr int kDeclinedStart = 10;     // the sysop did not start the installation
// The installation directory cannot hold the board: a path built from it would be cut,
// or it holds a name that is no DOS name. Nothing was written.
inline constexpr int kInstallDirRefused = 11;

// The whole program: runs in the current directory, which becomes the board's home. It
// takes the console once and hands it to every screen it shows, and the date once from
// the clock. With --defaults or any of --data, --attach, --archive and --protocol it
// asks nothing and reads no key; over an existing board it then goes on only with
// --reinstall.
int RunSetup(const host::CommandLine& line, const host::Clock& clock);
// The DOS form, on the system clock.
int RunSetup();

// Writes the prompt in red, then reads keys (light cyan) until Y, N or Enter (either
// case; anything else is ignored and not echoed) and echoes "Yes" or "No ". Enter is yes.
bool AskYesNo(host::Console& con, std::string_view prompt);

// Waits for Enter; what is typed before it is echoed and thrown away.
void Pause(host::Console& con);

// The title marquee: the text slides in from `column` towards the window's left edge
// one character per tick, a longer text keeps scrolling left from there.
void ScrollTitle(host::Console& con, int column, int row, std::string_view text);

// The source of the banners' random dot colours, one for the run.
using DotColours = std::minstd_rand;

// One progress line of the creation sequence: the step's name in a bracket, then
// dots in random colours up to column 72 of the window.
void StepBanner(host::Console& con, std::string_view text, DotColours& dotColours);

// The defaults of the directory table and the attach directory under installDir.
void FillDefaultDirs(InstallState& state);

// Writes the prompt in red, then reads one key (light cyan): Y (either case) is yes and
// echoes "Yes"; every other key, Enter included, is no and echoes "No ".
bool AskYesNoDefaultNo(host::Console& con, std::string_view prompt);

// Erases the named files of the current directory, in order; a failure is a run-time
// error.
void EraseFiles(const std::vector<std::string>& names);

}  // namespace morvane::setup
