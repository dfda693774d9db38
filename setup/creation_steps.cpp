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
    {"Creating Sysop Data File",
     [](InstallState& state) { WriteMainConfigFiles(state); },
     {"morvane.dat", "confname.dat"}},
    {"Creating Communication Data File", [](InstallState&) { WriteCommFile(); }, {"comm.dat"}},
    {"Indexing String Data File", nullptr},
    {"Creating Echomail Database",
     [](InstallState& state) { WriteNetworkFile(state); },
     {"network.dat"}},
    {"Creating User Data File",
     [](InstallState& state) { WriteUserFile(SysopPassword(state)); },
     {"users.dat"}},
    {"Indexing User Data File", [](InstallState&) { WriteUserIndexFile(); }, {"users.idx"}},
    {"Creating User Macro Database",
     [](InstallState& state) { WriteAutoMailFile(state); },
     {"automail.dat"},
     kDataDir},
    {"Creating Message Database",
     [](InstallState& state) { WriteMessageBoards(state); },
     {"mboards.dat"}},
    {"Creating File Database",
     [](InstallState& state) { WriteFileBoards(state); },
     {"fboards.dat"}},
    {"Creating System Activity Database", [](InstallState&) { WriteActivityFile(); }, {"zlog.dat"}},
    {"Creating Scheduled Event Data File",
     [](InstallState&) { WriteEventsFile(); },
     {"events.dat"}},
    {"Creating Caller History Database",
     [](InstallState&) { WriteCallerHistoryFile(); },
     {"laston.dat"}},
    {"Indexing Filebase Descriptors",
     [](InstallState&) { WriteExtDescriptionFiles(); },
     {"misc.ext", "sysop.ext"}},
    {"Creating Memo Data File", nullptr},
    {"Creating File Bases", nullptr},  // the heading of the three after it
    {"Sysop File Base", [](InstallState&) { WriteFileDirectory("sysop"); }, {"sysop.dir"}},
    {"Morvane File Base", nullptr},
    {"Miscellaneous File Base", [](InstallState&) { WriteFileDirectory("misc"); }, {"misc.dir"}},
}};

}  // namespace

std::span<const CreationStep> CreationSteps() { return kSteps; }

}  // namespace morvane::setup
