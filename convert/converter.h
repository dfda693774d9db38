// One R2M conversion run: the three conversions in the driver's order, with the state
// they share for the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/renegade_records.h"
#include "host/console/console.h"
#include "records/file_board.h"
#include "records/message_board.h"
#include "records/user.h"

namespace morvane::convert {

// What a run converted: Renegade records that became records of this board.
struct ConversionCounts {
  std::uint64_t users = 0;
  std::uint64_t messageBases = 0;
  std::uint64_t fileBases = 0;
};

// A folder that a converted message board keeps its messages in: Renegade keeps every
// base's messages as files in one folder, so the board's folder of each is not there
// until the sysop (or R2M --into) makes it.
struct MessageFolder {
  std::string dosPath;  // as MessagePath holds it, with its closing backslash
  std::uint64_t board;  // the first message board that names it
  std::string boardName;
};

// Holds the Renegade configuration the driver read, which every conversion uses
// unchanged, and one output buffer of each record kind. The buffers are zero at the
// start and never cleared: bytes a record does not set keep the previous record's
// values (the tail of a longer text, a field an unknown value leaves alone), and the
// stored files keep those bytes.
class Converter {
 public:
  Converter(const RenegadeConfigRecord& config, host::Console& console)
      : config_(config), console_(console) {}

  // Each runs once, in this order; each uses RenegadeDataPath, the message bases also
  // RenegadeMsgPath.
  void ConvertFileBases();
  void ConvertMessageBases();
  void ConvertUsers();
  // What the conversions so far have written.
  const ConversionCounts& Counts() const { return counts_; }
  // The message boards' folders, each once, in the boards' order (paths that were cut
  // to their field name no folder).
  const std::vector<MessageFolder>& MessageFolders() const { return messageFolders_; }

 private:
  const RenegadeConfigRecord config_;
  host::Console& console_;
  ConversionCounts counts_;
  std::vector<MessageFolder> messageFolders_;
  records::FileBoardRecord fileBoard_{};
  records::MessageBoardRecord messageBoard_{};
  records::UserRecord user_{};
  records::UserIndexRecord entry_{};
};

}  // namespace morvane::convert
