/*
 * Converts each Renegade file base into a file board one record later. Converter::ConvertFileBases
 * passes the bases in order through FillFileBoard, which fills the same fileBoard_ member each
 * time, so bytes it does not set, such as the tail behind a shorter text, carry over from the
 * record before.
 */
#include "convert/convert_file_bases.h"

#include <string>

#include "convert/converter.h"
#include "records/board_files.h"

namespace morvane::convert {
std::uint8_t FileBoardFlagsFrom(const OptionSet<1>& options) {
  // Renegade option n -> the output bits it sets; options 3 and 6 have no counterpart.
  static constexpr std::uint8_t kBits[7] = {0x01, 0x02, 0x04, 0x00, 0x10 | 0x40, 0x20, 0x00};
  std::uint8_t flags = 0;
  for (unsigned n = 0; n < 7; ++n) {
    // Options 0 and 4 together give 0x01 | 0x50 = 0x51.
    if (options.Has(n)) flags = static_cast<std::uint8_t>(flags | kBits[n]);
  }
  return flags;
}

void FillFileBoard(const RenegadeFileBaseRecord& base, std::int32_t k,
                   records::FileBoardRecord& board) {
  CopyText(board.BoardName, base.BaseName);
  CopyText(board.BoardFileName, base.FileName);
  board.Conference = 'G';
  CopyText(board.Path1, base.DownloadPath);
  CopyText(board.Path2, base.DownloadPath);
  CopyText(board.Path3, base.SecondPath);
  board.FileListName.Set("FILES.BBS");
  board.Value191 = 10;
  board.Value192.Set(static_cast<std::int16_t>(base.Value136.Get()));
  CopyText(board.Text194, base.Text138);
  board.Value215 = base.Value159;
  board.Value216 = base.Value160;
  board.Value217.Set(0);
  board.FileBoardFlags.SetValue(FileBoardFlagsFrom(base.Options));
  CopyText(board.ACS1, base.Text164);
  CopyText(board.ACS2, base.Text185);
  CopyText(board.ACS3, base.Text164);
  board.Value283.Set(k);
}

void Converter::ConvertFileBases() {
  console_.WriteLn("Converting FBASES.DAT");

  const std::string dataPath = config_.RenegadeDataPath.Get();
  // The input is opened before the output is created, so a missing FBASES.DAT leaves no new
  // FBOARDS.DAT behind.
  auto bases = RenegadeFileBaseFile::Open(dataPath + records::kRenegadeFileBasesFileName,
                                          host::OpenMode::kRead);
  auto boards = records::FileBoardFile::Create(dataPath + records::kFileBoardsFileName);

  const std::uint64_t count = bases.Count();
  // Without bases not even record 0 is written, and the file stays at 0 bytes.
  if (count > 0) {
    // Record 0 is no converted base; it is written as zero bytes so that the file holds
    // no stretch of undefined contents.
    boards.Write(0, records::FileBoardRecord{});
  }
  RenegadeFileBaseRecord base{};
  for (std::uint64_t k = 0; k < count; ++k) {
    bases.Read(k, base);
    // The stored number counts from zero: base 2 goes to record 3 and keeps 2 in Value283.
    FillFileBoard(base, static_cast<std::int32_t>(k), fileBoard_);
    boards.Write(k + 1, fileBoard_);
  }
  boards.Close();
  bases.Close();
  counts_.fileBases = count;
}

}  // namespace morvane::convert
