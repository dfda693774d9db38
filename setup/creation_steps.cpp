#include "setup/creation_steps.h"

#include <array>

#include "setup/default_boards.h"
#include "setup/default_main_config.h"
#include "setup/default_sysop_account.h"
#include "setup/default_system_files.h"
#include "setup/directory_tree.h"

namespace morvane::setup {

namespace {

constexpr std::array<CreationStep, 19> kSteps = {{
    {"Creating Paths", [](InstallState& state) { MakeDirTree(state); }},
    {"Creating Sysop Data File", [](InstallState& state) { WriteMainConfigFiles(state); }},
    {"Creating Communication Data File", [](InstallState&) { WriteCommFile(); }},
    {"Indexing String Data File", nullptr},
    {"Creating Echomail Database", [](InstallState& state) { WriteNetworkFile(state); }},
    {"Creating User Data File", [](InstallState& state) { WriteUserFile(SysopPassword(state)); }},
    {"Indexing User Data File", [](InstallState&) { WriteUserIndexFile(); }},
    {"Creating User Macro Database", [](InstallState& state) { WriteAutoMailFile(state); }},
    {"Creating Message Database", [](InstallState& state) { WriteMessageBoards(state); }},
    {"Creating File Database", [](InstallState& state) { WriteFileBoards(state); }},
    {"Creating System Activity Database", [](InstallState&) { WriteActivityFile(); }},
    {"Creating Scheduled Event Data File", [](InstallState&) { WriteEventsFile(); }},
    {"Creating Caller History Database", [](InstallState&) { WriteCallerHistoryFile(); }},
    {"Indexing Filebase Descriptors", [](InstallState&) { WriteExtDescriptionFiles(); }},
    {"Creating Memo Data File", nullptr},
    {"Creating File Bases", nullptr},  // the heading of the three after it
    {"Sysop File Base", [](InstallState&) { WriteFileDirectory("sysop"); }},
    {"Morvane File Base", nullptr},
    {"Miscellaneous File Base", [](InstallState&) { WriteFileDirectory("misc"); }},
}};

}  // namespace

std::span<const CreationStep> CreationSteps() { return kSteps; }

}  // namespace morvane::setup
