/*
 * Turns the text of an emulator configuration into a list of drive mounts and a list of notes on
 * lines that map nothing. ReadEmulatorDrives loads the file with a size limit and passes the text
 * on to ParseEmulatorDrives, which walks it once, line by line. Each mount line is split into
 * words, stripped of its options, resolved to a host folder and checked on disk. Order matters,
 * because a line is judged against the mounts that earlier lines left in the result. A faulty
 * mount line becomes a note, while a file that cannot be read throws.
 */
#include "host/emulator_drives.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "host/dos_text.h"
#include "host/failure.h"

namespace morvane::host {

namespace fs = std::filesystem;

namespace {

// A configuration file is a page of settings; anything far larger is no such file.
constexpr std::size_t kLargestFile = 1 << 20;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text. A carriage return is dropped at the back only,
// where splitting CR LF text at the line feed leaves it.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The words of a command line: blanks part them, double quotes hold blanks and go.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  // Empty optional means no word has begun, which differs from a word without characters: a pair
  // of quotes with nothing between them still counts as a word. Quotes may also open inside a
  // word, so a"b c"d gives the one word ab cd.
  std::optional<std::string> word;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      if (!word) word.emplace();
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (word) words.push_back(std::move(*word));
      // A moved-from optional still holds a value, so without the reset a second blank would push
      // another word.
      word.reset();
    } else {
      if (!word) word.emplace();
      *word += c;
    }
  }
  if (word) words.push_back(std::move(*word));
  return words;
}

// The mount options that take a value; every other "-" word stands alone.
bool TakesValue(std::string_view option) {
  const std::string o = Lower(option);
  return o == "-t" || o == "-label" || o == "-size" || o == "-freesize" || o == "-usecd" ||
         o == "-ide";
}

fs::path HostFolder(const std::string& written, const fs::path& base, const fs::path& home) {
  fs::path folder;
  if (written == "~") {
    folder = home;
  } else if (written.starts_with("~/")) {
    folder = home / written.substr(2);
  } else {
    folder = written;
  }
  if (folder.is_relative()) folder = base / folder;
  // Purely textual: ".." is resolved without looking at the disk, so symbolic links are not
  // followed here.
  folder = folder.lexically_normal();
  // A trailing slash leaves an empty file name; "/dos/" becomes "/dos". The root "/" has no
  // relative part and stays whole.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

bool IsFolder(const fs::path& p) {
  // With the error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

EmulatorDrives ParseEmulatorDrives(std::string_view text, const fs::path& file,
                                   const fs::path& home) {
  EmulatorDrives out;
  out.file = file;
  const fs::path base = file.parent_path();
  bool inAutoexec = false;
  int number = 0;
  std::vector<char> unmounted;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before any line is skipped, so that notes and mounts carry the line's position in
    // the file.
    ++number;
    const std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inAutoexec = Lower(line).starts_with("[autoexec]");
      continue;
    }
    if (!inAutoexec) continue;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    std::string command = Lower(words.front());
    if (command.starts_with('@')) command.erase(0, 1);
    if (command.empty() && words.size() > 1) {  // "@ mount c ..."
      // Dropping the lone "@" puts the command at index 0, so the argument loop can start at 1 for
      // both spellings.
      words.erase(words.begin());
      command = Lower(words.front());
    }
    const std::string written(line);
    if (command == "rem" || command.starts_with("::")) continue;
    if (command == "imgmount") {
      out.notes.push_back({number,
                           written + ": a disk image, which the programs cannot open as a "
                                     "folder; its drive is not mapped",
                           false});
      continue;
    }
    if (command != "mount") continue;
    std::vector<std::string> args;
    std::string type;
    bool unmount = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string option = Lower(words[i]);
      if (option.starts_with('-') && option.size() > 1) {
        if (option == "-u") unmount = true;
        if (TakesValue(option) && i + 1 < words.size()) {
          if (option == "-t") type = Lower(words[i + 1]);
          // Steps over the value, which would otherwise be taken for the drive or folder: "mount
          // -t dir c /x" must leave the arguments c and /x.
          ++i;
        }
        continue;
      }
      args.push_back(words[i]);
    }
    if (args.empty()) continue;  // "mount" alone lists the drives
    const std::string& letter = args.front();
    // An empty quoted word gives a zero character, which the range test below turns down.
    const char drive = letter.empty() ? '\0' : DosUpper(letter.front());
    if (drive < 'A' || drive > 'Z' || letter.size() > 2 ||
        (letter.size() == 2 && letter[1] != ':')) {
      out.notes.push_back({number, written + ": \"" + letter + "\" is no drive letter", false});
      continue;
    }
    const auto mounted = std::find_if(out.mounts.begin(), out.mounts.end(),
                                      [&](const EmulatorMount& m) { return m.drive == drive; });
    if (unmount) {
      if (mounted != out.mounts.end()) out.mounts.erase(mounted);
      continue;
    }
    if (args.size() < 2) continue;
    // Tested before the check for a mounted drive, since an overlay normally names a drive that is
    // already mounted and would get the wrong note.
    if (type == "overlay") {
      out.notes.push_back({number,
                           written + ": an overlay only redirects the writes to drive " +
                               std::string{drive, ':'} +
                               "; the drive is mapped by its "
                               "own mount line",
                           false});
      continue;
    }
    if (mounted != out.mounts.end()) {
      out.notes.push_back({number,
                           written + ": drive " + std::string{drive, ':'} +
                               " is mounted already (line " + std::to_string(mounted->line) +
                               "), so the emulator refuses this line",
                           false});
      continue;
    }
    const fs::path folder = HostFolder(args[1], base, home);
    if (!IsFolder(folder)) {
      out.notes.push_back({number,
                           written + ": the folder " + folder.string() +
                               " does not exist, so the emulator does not mount drive " +
                               std::string{drive, ':'} +
                               " either; make the folder or mend the line",
                           true});
      // The drive stays free, so a later line may still mount it, but the fatal note remains.
      continue;
    }
    out.mounts.push_back({drive, folder, number, written});
  }
  return out;
}

EmulatorDrives ReadEmulatorDrives(const fs::path& file, std::string_view setting) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  // The absolute form matters beyond messages: its parent is the base for relative folders.
  const fs::path named = ec ? file : absolute.lexically_normal();
  const auto refuse = [&](const std::string& why) -> HostSetupError {
    return HostSetupError(std::string(setting) + " names the DOS emulator's configuration " +
                          named.string() + ", which " + why + ".");
  };
  if (fs::is_directory(named, ec)) throw refuse("is a folder, not a file");
  std::ifstream in(named, std::ios::binary);
  if (!in) throw refuse(std::string("cannot be read (") + std::strerror(errno) + ")");
  std::string text;
  char block[8192];
  // The last, partial block makes read fail yet still delivers bytes; a file of 10000 bytes comes
  // as 8192 and then 1808.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestFile) throw refuse("is over a megabyte: no configuration file");
  }
  // The loop ends alike at the end of the file and on a read error; this tells them apart.
  if (in.bad()) throw refuse("cannot be read (a read failed)");
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, "~" stands for the root, so "~/dos" becomes "/dos".
  return ParseEmulatorDrives(text, named, home != nullptr && *home != '\0' ? fs::path(home) : "/");
}

}  // namespace morvane::host
