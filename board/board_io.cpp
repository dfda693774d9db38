/*
 * Moves board data between files, memory and output in bounded pieces. Names pass through
 * DosNameOf before a board file is opened, and a RecordReader then serves its records either from
 * that file, through one shared block buffer, or straight from bytes in memory. Spans read from a
 * file point into that buffer, so a later read through the same reader may overwrite them.
 */
#include "board/board_io.h"

#include <algorithm>

#include "host/failure.h"
#include "host/tool_io.h"

namespace morvane::board {

namespace {

// Records are read in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 1 << 18;

}  // namespace

Output::Output() : drain_([](std::string_view text) { host::WriteStandardOutput(text); }) {}

void Output::Flush() {
  // With nothing gathered the drain is not called, so it never receives an empty piece.
  if (text_.empty()) return;
  drain_(text_);
  text_.clear();
}

std::string DosNameOf(std::string_view hostPath) {
  if (hostPath == "-") return "-";
  return host::DosNameOfHostPath(hostPath);
}

host::DosFile OpenForReading(std::string_view hostPath) {
  return host::DosFile::Open(DosNameOf(hostPath), host::OpenMode::kRead);
}

std::optional<std::uint64_t> ExistingSize(std::string_view hostPath) {
  auto file = host::DosFile::TryOpen(DosNameOf(hostPath), host::OpenMode::kRead);
  if (!file) {
    const int error = file.error();
    // Only these two errors mean absence; any other failure throws, so an unreadable file is not
    // taken for a missing one.
    if (error == host::dos_error::kFileNotFound || error == host::dos_error::kPathNotFound) {
      return std::nullopt;
    }
    throw host::RunTimeError(error, "open " + DosNameOf(hostPath), DosNameOf(hostPath));
  }
  return file->Size();
}

// The reader keeps a pointer, so the file must outlive it; recordSize must not be zero, as it
// divides the size.
RecordReader::RecordReader(host::DosFile& file, std::size_t recordSize)
    : file_(&file), recordSize_(recordSize), size_(file.Size()), count_(size_ / recordSize) {}

RecordReader::RecordReader(std::span<const std::uint8_t> bytes, std::size_t recordSize)
    : bytes_(bytes), recordSize_(recordSize), size_(bytes.size()), count_(size_ / recordSize) {}

std::span<const std::uint8_t> RecordReader::Next() {
  if (next_ >= count_) return {};
  const std::uint64_t k = next_++;
  if (!file_) return bytes_.subspan(static_cast<std::size_t>(k) * recordSize_, recordSize_);
  if (blockFirst_ >= blockCount_) {
    // Records of 1000 bytes give 262 a block, so 300 records load as 262 and then 38; a record
    // larger than a block is still read, alone.
    const std::size_t perBlock = std::max<std::size_t>(1, kBlockBytes / recordSize_);
    blockCount_ = static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, count_ - k));
    block_.resize(blockCount_ * recordSize_);
    file_->Seek(k * recordSize_);
    file_->ReadExact(block_);
    blockFirst_ = 0;
  }
  return std::span<const std::uint8_t>(block_).subspan(blockFirst_++ * recordSize_, recordSize_);
}

std::span<const std::uint8_t> RecordReader::At(std::uint64_t k) {
  if (!file_) return bytes_.subspan(static_cast<std::size_t>(k) * recordSize_, recordSize_);
  block_.resize(recordSize_);
  // The block now holds just this record, so it is marked used up; Next then reloads from next_,
  // which stays unchanged.
  blockFirst_ = blockCount_ = 0;
  file_->Seek(k * recordSize_);
  file_->ReadExact(block_);
  return block_;
}

std::span<const std::uint8_t> RecordReader::Part(std::uint64_t k, std::size_t offset,
                                                 std::size_t length) {
  if (!file_) return bytes_.subspan(static_cast<std::size_t>(k) * recordSize_, recordSize_);
  block_.assign(recordSize_, 0);
  blockFirst_ = blockCount_ = 0;
  file_->Seek(k * recordSize_ + offset);
  file_->ReadExact(std::span(block_).subspan(offset, length));
  return block_;
}

Bytes RecordReader::Partial() {
  // With 1050 bytes and records of 100, whole is 1000 and the tail 50 bytes.
  const std::uint64_t whole = count_ * recordSize_;
  Bytes tail(static_cast<std::size_t>(size_ - whole));
  if (tail.empty()) return tail;
  if (!file_) {
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(whole), bytes_.end(), tail.begin());
    return tail;
  }
  blockFirst_ = blockCount_ = 0;
  file_->Seek(whole);
  file_->ReadExact(tail);
  return tail;
}

TextSource::TextSource(std::string_view hostPath) : buffer_(kBlockBytes) {
  // For "-" file_ stays empty, which makes Next read standard input.
  if (hostPath != "-") file_.emplace(host::HostInputFile::Open(hostPath));
}

std::span<const std::uint8_t> TextSource::Next() {
  const std::size_t n =
      file_ ? file_->ReadSome(buffer_) : host::ReadStandardInput(std::span(buffer_));
  return std::span<const std::uint8_t>(buffer_).first(n);
}

}  // namespace morvane::board
