// The board tool's files and output, all through the host's file service: a board file
// opened by the host path the sysop gave (found without regard to case, as the
// programs find their files), its records read a block at a time, a document read
// from a file or standard input, and output gathered into large pieces, each written
// whole or failed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_file.h"
#include "host/tool_io.h"

namespace morvane::board {

using Bytes = std::vector<std::uint8_t>;

// Text on its way out: appended to, and drained a large piece at a time (to standard
// output, or to a string for tests), so that a document of any size needs one piece.
class Output {
 public:
  using Drain = std::function<void(std::string_view)>;
  // Standard output, each piece written whole or a run-time error 101.
  Output();
  explicit Output(Drain drain) : drain_(std::move(drain)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Text appended here is drained by the next Flow once a piece is full.
  std::string& Text() { return text_; }
  Output& operator<<(std::string_view text) {
    text_ += text;
    Flow();
    return *this;
  }
  void Flow() {
    if (text_.size() >= kPiece) Flush();
  }
  void Flush();

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  std::string text_;
  Drain drain_;
};

// Everything written to an Output, for tests and in-memory callers.
struct StringOutput {
  std::string text;
  Output out{[this](std::string_view s) { text += s; }};
  std::string Take() {
    out.Flush();
    return std::move(text);
  }
};

// The DOS name of a host path given on the command line ("-" stays "-").
std::string DosNameOf(std::string_view hostPath);

// An existing board file opened for reading by its host path.
host::DosFile OpenForReading(std::string_view hostPath);
// Whether a file of that host path exists (under any case); its size when it does.
std::optional<std::uint64_t> ExistingSize(std::string_view hostPath);

// The records of a file, in order or one picked, from an open file or from bytes in
// memory; whole records only, the bytes of an incomplete last record apart.
class RecordReader {
 public:
  RecordReader(host::DosFile& file, std::size_t recordSize);
  RecordReader(std::span<const std::uint8_t> bytes, std::size_t recordSize);

  std::uint64_t Count() const { return count_; }
  std::uint64_t Size() const { return size_; }
  std::size_t RecordSize() const { return recordSize_; }
  // The next record in order (from the first); empty after the last.
  std::span<const std::uint8_t> Next();
  // Record k, read alone.
  std::span<const std::uint8_t> At(std::uint64_t k);
  // Record k with only `length` bytes from `offset` read, the others zero.
  std::span<const std::uint8_t> Part(std::uint64_t k, std::size_t offset, std::size_t length);
  // The bytes behind the last whole record.
  Bytes Partial();

 private:
  host::DosFile* file_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  std::size_t recordSize_;
  std::uint64_t size_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t next_ = 0;
  Bytes block_;
  std::size_t blockFirst_ = 0;  // index in the block of the next record
  std::size_t blockCount_ = 0;  // whole records in the block
};

// A document's text read in pieces from a file or standard input ("-"). The document
// is no board file: it is opened by its host path as given, on a drive or not
// (/dev/stdin, a shell's /dev/fd/63 of a process substitution).
class TextSource {
 public:
  explicit TextSource(std::string_view hostPath);
  // The next piece, empty at the end.
  std::span<const std::uint8_t> Next();

 private:
  std::optional<host::HostInputFile> file_;
  Bytes buffer_;
};

}  // namespace morvane::board
