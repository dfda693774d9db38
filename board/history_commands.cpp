/*
 * Carries out morvane history and morvane undo. Both turn their arguments into one HistoryOptions
 * through Parse, find the board's folder with HomeHost and leave the history itself to the host
 * functions. The code here picks the entry, words the results and makes names fit to print.
 * Refusals leave as RunRefused with an exit code. An undo is planned first, then shown or refused,
 * and only after that carried out inside a history entry of its own.
 */
#include "board/history_commands.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "board/board_io.h"
#include "board/display_text.h"
#include "board/driver.h"
#include "board/file_kinds.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/program.h"
#include "host/tool_io.h"
#include "records/board_files.h"

namespace morvane::board {

namespace fs = std::filesystem;

namespace {

// Shared by both commands: `keep` is set only for history, `force` and `dryRun` only for undo.
// `keep` is optional so that "not given" differs from 0. For history the first positional is the
// subcommand; for undo it is the entry number.
struct HistoryOptions {
  std::string board = ".";
  std::vector<std::string> positional;
  std::optional<int> keep;
  bool force = false;
  bool dryRun = false;
};

// Throws on every path, and callers count on it: Number goes straight on to std::stoi, and
// RunHistoryCommand ends in a call to it with no return after.
[[noreturn]] void Usage(std::string_view command, const std::string& what) {
  throw host::RunRefused("morvane " + std::string(command) + ": " + what + "; see morvane " +
                             std::string(command) + " --help",
                         kExitUsage);
}

// Reads entry numbers and the value of --keep. The limit of seven digits holds the result to
// 9999999, which std::stoi can take, and the digit check rules out signs and spaces; "007" is read
// as 7.
int Number(std::string_view command, const std::string& text) {
  if (text.empty() || text.size() > 7 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Usage(command, "\"" + EscapedDisplay(text) + "\" is no entry number");
  }
  return std::stoi(text);
}

// `undoOptions` says which command's options are known; an option of the other command falls
// through to the unknown ones and is refused.
HistoryOptions Parse(std::string_view command, const std::vector<std::string>& args,
                     bool undoOptions) {
  HistoryOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Gives the text after "=" or else the next argument, stepping `i` past it so that the loop
    // does not take it as a positional. "--keep=5" and "--keep 5" both give "5". It must be called
    // once per option, since each call in the second form uses up an argument.
    const auto value = [&]() -> std::string {
      if (const std::size_t eq = a.find('='); eq != std::string::npos) return a.substr(eq + 1);
      if (i + 1 >= args.size()) Usage(command, a + " needs a value");
      return args[++i];
    };
    if (a == "--board" || a.starts_with("--board=")) {
      o.board = value();
    } else if (!undoOptions && (a == "--keep" || a.starts_with("--keep="))) {
      o.keep = Number(command, value());
    } else if (undoOptions && a == "--force") {
      o.force = true;
    } else if (undoOptions && a == "--dry-run") {
      o.dryRun = true;
    } else if (a.starts_with("-")) {
      Usage(command, "unknown option '" + EscapedDisplay(a) + "'");
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

fs::path HomeHost(const HistoryOptions& o) {
  return host::DosNames::Current().ToHost(DosNameOf(o.board));
}

// Rounds up, so that a size is never shown smaller than it is: 10240 bytes are "10 KB" and 10241
// are "11 KB". Below 10 KB the count is exact.
std::string SizeText(std::uint64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 10ull * 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " KB";
  return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MB";
}

// The records of a board file that ranges of its bytes lie in: "records 3, 17 and 20",
// of the size the history knew, or else of the one kind the file's name gives (a file
// of neither is named by byte offsets).
std::string RangesText(const host::UndoConflict& c) {
  const std::string& dosName = c.dosName;
  const auto& ranges = c.changedRanges;
  const std::size_t sep = dosName.find_last_of("\\/");
  const std::string name = sep == std::string::npos ? dosName : dosName.substr(sep + 1);
  const auto kinds = KindsNamed(name);
  std::vector<std::uint64_t> records;
  std::string text;
  std::uint64_t size = c.recordSize;
  // A name shared by several kinds does not settle a record size, so such a file falls to the byte
  // offsets below unless the history knew the size.
  if (size == 0 && kinds.size() == 1) size = kinds.front()->layout->size;
  if (size > 0) {
    for (const auto& [offset, length] : ranges) {
      // Takes every record a range touches, even in part: with records of 100 bytes, offset 250
      // and length 100 end at byte 349 and give records 2 and 3. A length of 0 counts as 1, which
      // still names the record at the offset and keeps the subtraction from wrapping at offset 0.
      for (std::uint64_t r = offset / size;
           r <= (offset + std::max<std::uint64_t>(length, 1) - 1) / size; ++r) {
        // Keeps neighbouring ranges in one record from repeating it; ranges out of order are left
        // to the sort and unique below.
        if (records.empty() || records.back() != r) records.push_back(r);
      }
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    text = records.size() == 1 ? "record " : "records ";
    // Names the first 20 and counts the rest, so 23 records end in "and 3 more".
    for (std::size_t i = 0; i < records.size() && i < 20; ++i) {
      text += (i == 0 ? "" : ", ") + std::to_string(records[i]);
    }
    if (records.size() > 20) text += " and " + std::to_string(records.size() - 20) + " more";
    return text + (records.size() == 1 ? " differs" : " differ");
  }
  text = "bytes at ";
  for (std::size_t i = 0; i < ranges.size() && i < 20; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(ranges[i].first);
  }
  if (ranges.size() > 20) text += " and " + std::to_string(ranges.size() - 20) + " more";
  return text + " differ";
}

// A board without history is an answer, not a failure: it prints a line and exits as done.
int List(const HistoryOptions& o) {
  const auto entries = host::ListHistory(HomeHost(o));
  Output out;
  if (entries.empty()) out << EscapedDisplay(o.board) << ": no history\n";
  for (const host::HistoryEntryInfo& e : entries) {
    out << std::to_string(e.number) << "  " << e.started << "  " << EscapedDisplay(e.program)
        << ": " << EscapedDisplay(e.what) << " (" << SizeText(e.keptBytes) << " kept"
        << (e.ended ? "" : "; the run ended before its entry did") << ")\n";
  }
  out.Flush();
  return kExitDone;
}

int Show(const HistoryOptions& o) {
  // The positionals include the word "show" itself, so two of them means exactly one number.
  if (o.positional.size() != 2) Usage("history", "history show takes one entry number");
  const int n = Number("history", o.positional[1]);
  const auto text = host::HistoryManifest(HomeHost(o), n);
  if (!text)
    throw host::RunRefused("morvane history: entry " + std::to_string(n) + " is not kept",
                           kExitFailed);
  Output out;
  // Each line made safe on its own: a name in it can never steer the terminal.
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    // A last line without a newline is still printed, and a text that ends in one gives no extra
    // blank line.
    if (end == std::string::npos) end = text->size();
    out << EscapedDisplay(std::string_view(*text).substr(start, end - start)) << "\n";
    start = end + 1;
  }
  out.Flush();
  return kExitDone;
}

// Without --keep the empty option is passed on, and the history's budget decides what goes.
int Prune(const HistoryOptions& o) {
  const std::vector<int> removed = host::PruneHistory(HomeHost(o), o.keep);
  Output out;
  if (removed.empty()) {
    out << "Nothing to prune.\n";
  } else {
    out << "Pruned " << std::to_string(removed.size())
        << (removed.size() == 1 ? " entry" : " entries") << ": " << std::to_string(removed.front())
        << " to " << std::to_string(removed.back()) << "\n";
  }
  out.Flush();
  return kExitDone;
}

}  // namespace

std::string HistoryHelp() {
  return "Usage: morvane history [--board FOLDER]\n"
         "       morvane history show N [--board FOLDER]\n"
         "       morvane history prune [--keep N] [--board FOLDER]\n"
         "\n"
         "Every run of SETUP, MVSTR, R2M, MVFLAGS and morvane that changes the board is\n"
         "one entry of its history, MVHIST in the board's home folder (the current one,\n"
         "or FOLDER): what the run created, replaced, changed, moved and erased, with the\n"
         "old bytes kept. history lists the entries, newest first; show prints one\n"
         "entry's manifest; prune removes the oldest entries until the history fits its\n"
         "budget, or until N are left. The newest entry always stays.\n"
         "\n"
         "Settings (environment variables):\n"
         "  MORVANE_HISTORY_BUDGET=256M  the most the history keeps (K, M or G); by\n"
         "                               default 64 MB or twice the board's files\n"
         "\nManual: man morvane\n";
}

std::string UndoHelp() {
  return "Usage: morvane undo [N] [--force] [--dry-run] [--board FOLDER]\n"
         "\n"
         "Puts the board back as it was before history entry N (by default the newest),\n"
         "undoing N and every later entry, newest first: changed and replaced files get\n"
         "their old bytes, files a run made go, moves go back, erased files return. It\n"
         "first checks that every file is as those entries left it; where one changed\n"
         "since, it names it (for a record file, the records) and changes nothing. The\n"
         "undo is an entry itself: morvane undo again takes it back.\n"
         "\n"
         "  --dry-run      say what the undo would do, and change nothing\n"
         "  --force        undo even over files that changed since\n"
         "  --board FOLDER the board's home folder (default: the current one)\n"
         "\nManual: man morvane\n";
}

int RunHistoryCommand(const std::vector<std::string>& args) {
  const HistoryOptions o = Parse("history", args, false);
  if (o.positional.empty()) {
    // Without this, "--keep 3" with no subcommand would list the entries and look as if it had
    // pruned them.
    if (o.keep) Usage("history", "--keep goes with history prune");
    return List(o);
  }
  if (o.positional[0] == "show") return Show(o);
  if (o.positional[0] == "prune" && o.positional.size() == 1) return Prune(o);
  Usage("history",
        "\"" + EscapedDisplay(o.positional[0]) + "\" is no history command (show, prune)");
}

int RunUndoCommand(const std::vector<std::string>& args) {
  const HistoryOptions o = Parse("undo", args, true);
  if (o.positional.size() > 1) Usage("undo", "give one entry number at most");
  const fs::path home = HomeHost(o);
  int number = 0;
  if (o.positional.empty()) {
    const auto entries = host::ListHistory(home);
    if (entries.empty())
      throw host::RunRefused("morvane undo: " + EscapedDisplay(o.board) + " has no history",
                             kExitFailed);
    // Relies on ListHistory giving the newest entry first.
    number = entries.front().number;
  } else {
    number = Number("undo", o.positional[0]);
  }
  const host::UndoPlan plan = host::PlanUndo(home, number);
  // The plan runs from the newest entry down to `number`: undoing 5 when 7 is the newest reads
  // "entries 7 to 5".
  const std::string entries =
      plan.entries.size() == 1
          ? "entry " + std::to_string(number)
          : "entries " + std::to_string(plan.entries.front()) + " to " + std::to_string(number);
  std::string conflicts;
  for (const host::UndoConflict& c : plan.conflicts) {
    conflicts += "  " + EscapedDisplay(c.dosName) + ": " + c.what;
    if (!c.changedRanges.empty()) conflicts += " (" + RangesText(c) + ")";
    conflicts += "\n";
  }
  Output out;
  // Comes before the conflict check, so a dry run shows the steps and the conflicts together and
  // exits as done even where the real undo would refuse. Like the refusal below, it leaves before
  // BeginHistory and so starts no entry.
  if (o.dryRun) {
    out << "morvane undo " << std::to_string(number) << " would undo " << entries << ":\n";
    for (const std::string& step : plan.steps) out << "  " << EscapedDisplay(step) << "\n";
    if (!conflicts.empty()) {
      out << "Changed since (the undo refuses without --force):\n" << conflicts;
    }
    out.Flush();
    return kExitDone;
  }
  if (!conflicts.empty() && !o.force) {
    // The message adds its own newline after the conflicts, so the last one here would leave a
    // blank line.
    if (!conflicts.empty() && conflicts.back() == '\n') conflicts.pop_back();
    throw host::RunRefused("morvane undo: the board changed since " + entries + ":\n" + conflicts +
                               "\nnothing was changed; morvane undo " + std::to_string(number) +
                               " --force undoes it all the same",
                           kExitFailed);
  }
  // Records the number settled on above, so an undo given without one still shows in the history
  // which entry it went back to.
  std::vector<std::string> historyArgs = {"undo", std::to_string(number)};
  if (o.force) historyArgs.push_back("--force");
  // The entry must be open before CarryOutUndo changes files, since that is what lets a later undo
  // take this one back.
  host::BeginHistory({.homeDos = DosNameOf(o.board), .program = "morvane", .args = historyArgs});
  host::DescribeHistory("undo of " + entries);
  // A file of passwords comes back with no rights for others, as the programs write it.
  const std::vector<std::string> left = host::CarryOutUndo(home, plan, records::SecrecyOfBoardFile);
  // Sealed even when some steps were left undone, so the part that was carried out is still a
  // finished entry.
  host::SealHistory();
  out << (left.empty() ? "Undone: " : "Undone in part (see below): ") << entries << "\n";
  // Flushed before the warnings, so that they come after the line that says "see below". Steps
  // left over make the exit code a failure though the rest was undone.
  out.Flush();
  for (const std::string& line : left) host::Warn("morvane undo: " + EscapedDisplay(line));
  return left.empty() ? kExitDone : kExitFailed;
}

}  // namespace morvane::board
