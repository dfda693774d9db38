#include "strcomp/compile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "host/console/console.h"
#include "host/console/cp437.h"
#include "host/console/keys.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/program.h"
#include "records/main_config.h"

namespace morvane::strcomp {
namespace {

constexpr std::size_t kBlockBytes = 4096;

bool IsEmptyField(const StringTableRecord& record, const FieldRef& field) {
  const std::string value = ReadField(record, field);
  return IsCharacterField(field) ? value.front() == '\0' : value.empty();
}

// The prompts `before` held that `after` leaves empty.
int CountEmptied(const StringTableRecord& before, const StringTableRecord& after) {
  int count = 0;
  for (int run = 1; run <= kRunCount; ++run) {
    for (std::size_t index = 0; index < RunKeywords(run).size(); ++index) {
      const FieldRef field{run, index};
      if (!IsEmptyField(before, field) && IsEmptyField(after, field)) ++count;
    }
  }
  return count;
}

// Checks UTF-8 a byte at a time: well formed (no overlong form, no surrogate half,
// nothing above U+10FFFF) and whether any character takes more than one byte.
struct Utf8Check {
  int need = 0;  // continuation bytes still to come
  std::uint32_t cp = 0;
  std::uint32_t least = 0;  // the least code point of the form begun
  bool valid = true;
  bool multiByte = false;

  void Add(std::uint8_t b) {
    if (!valid) return;
    if (need > 0) {
      if ((b & 0xC0) != 0x80) {
        valid = false;
        return;
      }
      cp = cp << 6 | (b & 0x3Fu);
      if (--need == 0 && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        valid = false;
      }
      return;
    }
    if (b < 0x80) return;
    multiByte = true;
    if ((b & 0xE0) == 0xC0) {
      need = 1, cp = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      need = 2, cp = b & 0x0Fu, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      need = 3, cp = b & 0x07u, least = 0x10000;
    } else {
      valid = false;
    }
  }
  bool IsUtf8() const { return valid && need == 0 && multiByte; }
};

std::size_t Utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// A line of a UTF-8 control file as the CP437 text the board shows; each character the
// PC lacks is a "?" and is named in `lacking`.
std::string Cp437Line(std::string_view utf8, std::vector<std::string>& lacking) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t n = std::min(Utf8Length(lead), utf8.size() - i);
    const std::string_view character = utf8.substr(i, n);
    if (const auto byte = host::Utf8ToCp437(character)) {
      out += static_cast<char>(*byte);
    } else {
      out += '?';
      lacking.emplace_back(character);
    }
    i += n;
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "*abbsnme*", "*DLTIME*", "*dltime* ": a keyword line a sysop meant, which names no
// field; its word, or nothing for a line of another form (a comment of asterisks).
std::optional<std::string_view> MeantKeyword(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.size() < 3 || line.front() != '*' || line.back() != '*') return std::nullopt;
  const std::string_view word = line.substr(1, line.size() - 2);
  const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  if (!plain) return std::nullopt;
  return word;
}

std::string NearestKeyword(std::string_view word) {
  const std::string lower = Lower(word);
  std::string nearest;
  std::size_t best = std::string::npos;
  for (int run = 1; run <= kRunCount; ++run) {
    for (const std::string_view keyword : RunKeywords(run)) {
      const std::size_t d = EditDistance(lower, keyword);
      if (d < best) {
        best = d;
        nearest = keyword;
      }
    }
  }
  return nearest;
}

}  // namespace

bool IsUtf8ControlText(std::string_view bytes) {
  Utf8Check check;
  for (const char c : bytes) {
    if (static_cast<std::uint8_t>(c) == host::control::kCtrlZ) break;
    check.Add(static_cast<std::uint8_t>(c));
  }
  return check.IsUtf8();
}

bool IsUtf8ControlFile(host::DosFile& file) {
  Utf8Check check;
  std::vector<std::uint8_t> block(kBlockBytes);
  file.Seek(0);
  bool ended = false;
  for (std::size_t n = file.ReadSome(block); n > 0 && !ended && check.valid;
       n = file.ReadSome(block)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (block[i] == host::control::kCtrlZ) {
        ended = true;
        break;
      }
      check.Add(block[i]);
    }
  }
  file.Seek(0);
  return check.IsUtf8();
}

ControlFileReader::ControlFileReader(host::DosFile& file) : file_(&file) {}

ControlFileReader::ControlFileReader(std::string_view bytes) : bytes_(bytes) {}

std::optional<std::uint8_t> ControlFileReader::Peek() {
  if (file_ != nullptr && position_ >= block_.size()) {
    block_.resize(kBlockBytes);
    block_.resize(file_->ReadSome(block_));
    position_ = 0;
  }
  if (file_ != nullptr) {
    if (position_ >= block_.size()) return std::nullopt;
    return block_[position_];
  }
  if (position_ >= bytes_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(bytes_[position_]);
}

bool ControlFileReader::AtEnd() {
  const auto next = Peek();
  return !next || *next == host::control::kCtrlZ;
}

std::string ControlFileReader::ReadLine() {
  std::string line;
  ++lines_;
  for (auto c = Peek(); c && *c != host::control::kCtrlZ && *c != host::control::kCarriageReturn &&
                        *c != host::control::kLineFeed;
       c = Peek()) {
    if (line.size() < capacity_) line.push_back(static_cast<char>(*c));
    Advance();
  }
  const auto end = Peek();
  if (end == host::control::kCarriageReturn) {
    Advance();
    if (Peek() == host::control::kLineFeed) Advance();
  } else if (end == host::control::kLineFeed) {
    Advance();
  }
  return line;
}

void CompileControlText(ControlFileReader& reader, StringTableRecord& record, bool utf8,
                        const CompileNote& note) {
  if (utf8) reader.KeepUtf8Lines();
  // A line as the board's text: UTF-8 made CP437 (a byte-order mark at the start
  // dropped), cut to the line's 255 characters.
  std::vector<std::string> lacking;
  const auto next = [&] {
    std::string line = reader.ReadLine();
    if (!utf8) return line;
    if (reader.LineNumber() == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    lacking.clear();
    line = Cp437Line(line, lacking);
    if (line.size() > ControlFileReader::kLineCapacity)
      line.resize(ControlFileReader::kLineCapacity);
    return line;
  };
  const auto tell = [&](const std::string& what) {
    if (note) note("line " + std::to_string(reader.LineNumber()) + ": " + what);
  };
  while (!reader.AtEnd()) {
    const std::string line = next();
    if (line.empty() || line.front() != '*') continue;
    // Nothing is trimmed: a blank behind the closing asterisk spoils the keyword.
    const std::string_view keyword =
        line.size() < 2 ? std::string_view{} : std::string_view(line).substr(1, line.size() - 2);
    const auto field = FindKeyword(keyword);
    if (!field) {
      if (const auto meant = MeantKeyword(line)) {
        tell("\"" + line + "\" names no keyword (the nearest is \"" + NearestKeyword(*meant) +
             "\"): it and the line behind it are passed over");
      }
    }
    const std::string value = next();
    if (!field) continue;
    for (const std::string& c : lacking) {
      tell("\"" + c + "\" in the value of " + std::string(keyword) +
           " has no CP437 character: stored as \"?\"");
    }
    if (!IsCharacterField(*field) && value.size() > FieldCapacity(*field)) {
      tell("the value of " + std::string(keyword) + " is cut to its capacity of " +
           std::to_string(FieldCapacity(*field)) + " characters (" + std::to_string(value.size()) +
           " given)");
    }
    StoreField(record, *field, value);
  }
}

void CompileControlFile(StringRun& run, std::int16_t index) {
  host::Console& console = run.console;
  run.stringTable = OpenStringTable(run.dataPath, index);
  const bool init = index == 1 && run.firstParameter == "/INIT";

  console.Write("Compiling : " + run.controlFileName);
  const bool utf8 = IsUtf8ControlFile(run.controlFile);
  ControlFileReader reader(run.controlFile);
  CompileControlText(reader, run.record, utf8, [&](const std::string& what) {
    host::Warn(host::ShownAsUtf8("MVSTR: " + run.controlFileName + " " + what));
  });
  console.Write(" => " + StringTableName(index));
  console.WriteLn();

  // Before anything of the old table is replaced (or, for /INIT, dropped), it is kept
  // whole under its kept name; a stale or partial control file then loses nothing that
  // cannot be found again. A table that the compile leaves as it was is not copied, so
  // that a second run of the same slip keeps the good copy of the first.
  constexpr std::uint64_t kRecordSize = sizeof(StringTableRecord);
  const std::uint64_t oldSize = run.stringTable.Size();
  std::unique_ptr<StringTableRecord> old;
  if (oldSize >= kRecordSize) {
    old = std::make_unique<StringTableRecord>();
    run.stringTable.ReadFirst(*old);
  }
  const bool unchanged = old != nullptr &&
                         std::memcmp(old.get(), &run.record, sizeof(StringTableRecord)) == 0 &&
                         !(init && oldSize > kRecordSize);
  // The board's history keeps the old table as the writes below change it.
  const bool replaced = oldSize > 0 && !unchanged;
  if (init) {
    // Emptied and written in one step, as the DOS program emptied it and wrote it: a
    // failure leaves the old table, never an empty one.
    run.stringTable.Replace(run.record);
  } else {
    // A table that cannot be opened again is named with the reason, never as a file not
    // open at the write that follows.
    if (const host::Status reopened = run.stringTable.Reopen(); !reopened) {
      console.WriteLn("Error resetting fstringf");
      throw host::RunTimeError(reopened.error(), "open " + run.stringTable.Name(),
                               run.stringTable.Name());
    }
    run.stringTable.WriteFirst(run.record);
    run.stringTable.Close();
  }

  if (old != nullptr && replaced) {
    const int emptied = CountEmptied(*old, run.record);
    if (emptied > 0) {
      host::Warn("MVSTR: " + run.controlFileName + " left " + std::to_string(emptied) +
                 (emptied == 1 ? " prompt" : " prompts") + " empty that " + StringTableName(index) +
                 " held; the old table is kept in " + host::HistoryEntryFolder());
    }
  }

  if (!run.controlFile.TryClose()) console.WriteLn("Error closing ctl");
}

}  // namespace morvane::strcomp
