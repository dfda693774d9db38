/*
 * Ties the installer's progress lines to the work behind them in one constant table, which callers
 * get as a view. A caller walks the rows in order and calls the work where it is not null, handing
 * every step the same InstallState. That object carries results from step to step: the network
 * step fills the origin line that the message board step later copies.
 */
#include "setup/creation_steps.h"

#include <array>

#include "setup/default_boards.h"
#include "setup/default_main_config.h"
#include "setup/default_sysop_account.h"
#include "setup/default_system_files.h"
#include "setup/directory_tree.h"
#include "setup/file_names.h"

namespace morvane::setup {

namespace {

// Row order is run order: the paths come first because automail.dat goes straight into a directory
// made there. The lambdas capture nothing, so they convert to plain function pointers. The file
// names are declared by hand and must change together with the work beside them.
constexpr std::array<CreationStep, 19> kSteps = {{
    {"Creating Paths", [](InstallState& state) { MakeDirTree(state); }},
    {"Creating Sysop Data File",
     [](InstallState& state) { WriteMainConfigFiles(state); },
     {file_names::kMainConfig, file_names::kConferenceNames}},
    {"Creating Communication Data File",
     [](InstallState&) { WriteCommFile(); },
     {file_names::kComm}},
    {"Indexing String Data File", nullptr},
    {"Creating Echomail Database",
     [](InstallState& state) { WriteNetworkFile(state); },
     {file_names::kNetwork}},
    {"Creating User Data File",
     [](InstallState& state) { WriteUserFile(SysopPassword(state)); },
     {file_names::kUsers}},
    {"Indexing User Data File",
     [](InstallState&) { WriteUserIndexFile(); },
     {file_names::kUserIndex}},
    {"Creating User Macro Database",
     [](InstallState& state) { WriteAutoMailFile(state); },
     {file_names::kAutoMail},
     kDataDir},
    {"Creating Message Database",
     [](InstallState& state) { WriteMessageBoards(state); },
     {file_names::kMessageBoards}},
    {"Creating File Database",
     [](InstallState& state) { WriteFileBoards(state); },
     {file_names::kFileBoards}},
    {"Creating System Activity Database",
     [](InstallState&) { WriteActivityFile(); },
     {file_names::kActivity}},
    {"Creating Scheduled Event Data File",
     [](InstallState&) { WriteEventsFile(); },
     {file_names::kEvents}},
    {"Creating Caller History Database",
     [](InstallState&) { WriteCallerHistoryFile(); },
     {file_names::kLastOn}},
    {"Indexing Filebase Descriptors",
     [](InstallState&) { WriteExtDescriptionFiles(); },
     {file_names::kMiscExt, file_names::kSysopExt}},
    {"Creating Memo Data File", nullptr},
    {"Creating File Bases", nullptr},  // the heading of the three after it
    {"Sysop File Base",
     [](InstallState&) { WriteFileDirectory("sysop"); },
     {file_names::kSysopDir}},
    {"Morvane File Base", nullptr},
    {"Miscellaneous File Base",
     [](InstallState&) { WriteFileDirectory("misc"); },
     {file_names::kMiscDir}},
}};

}  // namespace

// The table lives as long as the program, so the span stays valid.
std::span<const CreationStep> CreationSteps() { return kSteps; }

}  // namespace morvane::setup
