/*
 * Converts each Renegade message base into the message board of the same number, taking its
 * network address from record 0 of the network file. Converter::ConvertMessageBases reads that
 * record first, then passes the bases through FillMessageBoard into the one messageBoard_ member,
 * so what a base does not set carries over from the base before. As it goes, it warns about
 * folders the board will not find as they were and collects in messageFolders_ the distinct paths
 * that fit.
 */
#include "convert/convert_message_bases.h"

#include <algorithm>
#include <string>

#include "convert/converter.h"
#include "host/console/cp437.h"
#include "host/dos_text.h"
#include "host/program.h"
#include "records/board_files.h"

namespace morvane::convert {
namespace {

constexpr std::uint8_t kHighestBaseType = 4;

}  // namespace

std::string MessagePathOf(const RenegadeMessageBaseRecord& base, std::string_view msgPath) {
  return std::string(msgPath) + base.FileName.Get() + "\\";
}

std::uint16_t MessageBoardFlagsFrom(const OptionSet<2>& options) {
  // Renegade option n -> the output bits it sets; 0 where it has no counterpart.
  static constexpr std::uint16_t kBits[13] = {0x0001, 0x0002, 0x0000, 0x0000, 0x0008,
                                              0x0010, 0x0020, 0x0040, 0x0000, 0x0000,
                                              0x0000, 0x0100, 0x0000};
  // The bits of options 5, 6 and 11 are already in this start value, so those options change
  // nothing. Options 0 and 7 give 0x0130 | 0x0001 | 0x0040 = 0x0171.
  std::uint16_t flags = 0x0130;
  for (unsigned n = 0; n < 13; ++n) {
    if (options.Has(n)) flags = static_cast<std::uint16_t>(flags | kBits[n]);
  }
  return flags;
}

void FillMessageBoard(const RenegadeMessageBaseRecord& base, const RenegadeNetworkRecord& network,
                      std::string_view msgPath, records::MessageBoardRecord& board) {
  CopyText(board.BoardName, base.BaseName);
  CopyText(board.BoardFileName, base.FileName);
  board.Conference = 'G';
  // The field may cut this path without a word; ConvertMessageBases finds that out by comparing
  // lengths afterwards.
  board.MessagePath.Set(MessagePathOf(base, msgPath));
  board.QuoteLine1.Set("On @D at @T");
  board.QuoteLine2.Set("@S wrote this to @R");
  CopyText(board.ACS1, base.Text91);
  CopyText(board.ACS2, base.Text112);
  CopyText(board.ACS3, base.Text133);
  board.Value397.Set(static_cast<std::int16_t>(base.Value175.Get()));
  // An unknown base type keeps the previous base's type.
  if (base.BaseType <= kHighestBaseType) board.Value399 = base.BaseType;
  CopyText(board.Text400, base.Text178);
  board.MessageBoardFlags.SetValue(MessageBoardFlagsFrom(base.Options));
  board.Value423.Set(static_cast<std::int32_t>(base.Value259.Get()));
  board.Value427 = base.Value201;
  board.BaseType = 'F';
  board.Value429.Set(1);
  CopyText(board.OriginLine, base.Text203);
  board.MessageColours = {7, 8, 13, 10};
  // The address number comes from the file, so it is tested before it serves as an index into the
  // table.
  if (base.AddressNumber < kRenegadeNetAddresses) {
    const RenegadeNetAddress& address = network.Addresses[base.AddressNumber];
    board.NetAddress[0].Set(static_cast<std::int16_t>(address.Zone.Get()));
    board.NetAddress[1].Set(static_cast<std::int16_t>(address.Net.Get()));
    board.NetAddress[2].Set(static_cast<std::int16_t>(address.Node.Get()));
    board.NetAddress[3].Set(static_cast<std::int16_t>(address.Point.Get()));
  } else {
    // The zeros must be written, or the board would keep the address of the base before it.
    for (auto& word : board.NetAddress) word.Set(0);
  }
}

void Converter::ConvertMessageBases() {
  console_.WriteLn("Converting MBASES.DAT");

  const std::string dataPath = config_.RenegadeDataPath.Get();
  const std::string msgPath = config_.RenegadeMsgPath.Get();

  RenegadeNetworkRecord network{};
  {
    // The addresses are read and the file closed before MBOARDS.DAT is created, so a failure here
    // happens before this step has any output.
    auto networkFile =
        RenegadeNetworkFile::Open(dataPath + records::kNetworkFileName, host::OpenMode::kRead);
    networkFile.Read(0, network);
    networkFile.Close();
  }

  auto bases = RenegadeMessageBaseFile::Open(dataPath + records::kRenegadeMessageBasesFileName,
                                             host::OpenMode::kRead);
  auto boards = records::MessageBoardFile::Create(dataPath + records::kMessageBoardsFileName);
  const std::uint64_t count = bases.Count();
  RenegadeMessageBaseRecord base{};
  // The path is kept in CP437 for opening files and converted only for the messages.
  const std::string boardsName = host::Cp437TextToUtf8(dataPath) + records::kMessageBoardsFileName;
  for (std::uint64_t k = 0; k < count; ++k) {
    bases.Read(k, base);
    FillMessageBoard(base, network, msgPath, messageBoard_);
    boards.Write(k, messageBoard_);

    // What the board will not find as Renegade left it, said once the run ends.
    const std::string where = boardsName + " record " + std::to_string(k) + " (" +
                              host::Cp437TextToUtf8(base.BaseName.Get()) + ")";
    const std::string path = MessagePathOf(base, msgPath);
    const std::string stored = messageBoard_.MessagePath.Get();
    // A shorter stored path means the field cut it. The backslash is the last character, so any
    // cut loses it, and such a path is kept out of messageFolders_.
    if (path.size() > stored.size()) {
      host::Warn(where + ", field MessagePath: \"" + host::Cp437TextToUtf8(path) + "\" has " +
                 std::to_string(path.size()) + " characters, and the board keeps " +
                 std::to_string(stored.size()) + ": it is stored as \"" +
                 host::Cp437TextToUtf8(stored) +
                 "\", without its closing backslash; give the board a shorter path "
                 "(morvane show --json, edit, morvane load)");
    } else if (std::none_of(messageFolders_.begin(), messageFolders_.end(),
                            [&](const MessageFolder& f) {
                              return host::DosUpper(f.dosPath) == host::DosUpper(stored);
                            })) {
      messageFolders_.push_back({stored, k, base.BaseName.Get()});
    }
    // Independent of the check above, so one base can give both warnings.
    if (const std::string own = base.BasePath.Get(); !own.empty()) {
      host::Warn(where + ": Renegade's own message folder of this base, \"" +
                 host::Cp437TextToUtf8(own) +
                 "\", is not converted; the board keeps the base's messages in \"" +
                 host::Cp437TextToUtf8(stored) + "\"");
    }
  }
  boards.Close();
  bases.Close();
  counts_.messageBases = count;
}

}  // namespace morvane::convert
