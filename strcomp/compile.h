// Compiling control files (MORVSTR#.CTL) into string table files (STRING#.DAT): the
// control file reader, the keyword and value pairs, and the run's one record buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/console/console.h"
#include "host/dos_file.h"
#include "strcomp/string_table.h"

namespace morvane::strcomp {

// What one run of the string compiler holds from start to end. The record buffer is
// shared by every compilation of the run and never cleared between control files, so
// a field that one control file names is carried into every later string table file.
struct StringRun {
  explicit StringRun(host::Console& screen) : console(screen) {}
  host::Console& console;       // where the run reports what it compiles
  std::string dataPath;         // from MORVANE.DAT; empty names the current directory
  std::string firstParameter;   // the command line's first parameter, or empty
  std::string controlFileName;  // bare name of the control file at hand
  host::DosFile controlFile;
  StringTableFile stringTable;
  StringTableRecord record{};
  bool exportUtf8 = false;               // MVSTR /EXPORT # --utf8: the control file in UTF-8
  std::vector<std::string> historyArgs;  // the parameters, for the board's history
};

// Reads a control file as the board's text files are read: a line ends at a carriage
// return, a carriage return and line feed, or a line feed alone; a Ctrl-Z ends the
// file; a line keeps its first 255 characters and the rest of it is skipped.
class ControlFileReader {
 public:
  static constexpr std::size_t kLineCapacity = 255;

  explicit ControlFileReader(host::DosFile& file);
  // The bytes must outlive the reader.
  explicit ControlFileReader(std::string_view bytes);

  // True at the end of the file or at a Ctrl-Z.
  bool AtEnd();
  // The next line without its line end; an empty text at the end of the file.
  std::string ReadLine();
  // The number of the line ReadLine gave last, counted from 1.
  std::size_t LineNumber() const { return lines_; }
  // Lines of UTF-8 keep up to 255 characters of up to 4 bytes each; the caller cuts
  // them to 255 once they are CP437.
  void KeepUtf8Lines() { capacity_ = 4 * kLineCapacity; }

 private:
  std::optional<std::uint8_t> Peek();
  void Advance() { ++position_; }

  host::DosFile* file_ = nullptr;
  std::vector<std::uint8_t> block_;
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::size_t lines_ = 0;
  std::size_t capacity_ = kLineCapacity;
};

// True when a control file's text, up to its end or a Ctrl-Z, is valid UTF-8 that holds
// at least one character of more than one byte: a file a Linux editor wrote, whose
// letters are read as UTF-8. Any other file is CP437, as the DOS program read it.
bool IsUtf8ControlText(std::string_view bytes);
// The same for an open file, read from its start; the position is at the start after.
bool IsUtf8ControlFile(host::DosFile& file);

// What a compile tells the sysop about a control file beside storing it ("line 12:
// ..."): characters CP437 lacks, keywords misspelt, values cut to their field.
using CompileNote = std::function<void(const std::string&)>;

// Reads every keyword and value pair of a control file into the record: a keyword line
// starts with "*" and its keyword lies between its first and last characters; the line
// behind it is the value, whatever it holds. Keywords that name no field, and lines
// that are no keyword lines, are passed over.
// A file of UTF-8 (IsUtf8ControlText) has its lines read as UTF-8 and stored as CP437,
// a character CP437 lacks as "?"; every such character, every line that looks like a
// keyword but names none, and every value cut to its field is told to `note`.
void CompileControlText(ControlFileReader& reader, StringTableRecord& record, bool utf8 = false,
                        const CompileNote& note = {});

// Compiles the string set's control file, which the caller has opened into
// run.controlFile (and named in run.controlFileName), into record 0 of its string
// table file, showing the progress line; closes both files.
void CompileControlFile(StringRun& run, std::int16_t index);

}  // namespace morvane::strcomp
