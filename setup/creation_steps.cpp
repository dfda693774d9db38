#include "setup/creation_steps.h"

#include "setup/default_boards.h"
#include "setup/default_main_config.h"
#include "setup/default_sysop_account.h"
#include "setup/default_system_files.h"
#include "setup/dir_tree.h"

namespace morvane::setup {

void DoCreationStep(int step, InstallState& state) {
  switch (step) {
    case 1:
      MakeDirTree(state);
      break;
    case 2:
      WriteMainConfigFiles(state);
      break;
    case 3:
      WriteCommFile();
      break;
    case 5:
      WriteNetworkFile(state);
      break;
    case 6:
      WriteUserFile(SysopPassword(state));
      break;
    case 7:
      WriteUserIndexFile();
      break;
    case 8:
      WriteAutoMailFile(state);
      break;
    case 9:
      WriteMessageBoards(state);
      break;
    case 10:
      WriteFileBoards(state);
      break;
    case 11:
      WriteActivityFile();
      break;
    case 12:
      WriteEventsFile();
      break;
    case 13:
      WriteCallerHistoryFile();
      break;
    case 14:
      WriteExtDescriptionFiles();
      break;
    case 17:
      WriteFileDirectory("sysop");
      break;
    case 19:
      WriteFileDirectory("misc");
      break;
    default:
      break;  // steps 4, 15, 16 and 18 only show their banner
  }
}

}  // namespace morvane::setup
