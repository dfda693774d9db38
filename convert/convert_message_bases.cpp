#include "convert/convert_message_bases.h"

#include <string>

#include "convert/converter.h"

namespace morvane::convert {
namespace {

constexpr std::uint8_t kHighestBaseType = 4;

}  // namespace

std::uint16_t MessageBoardFlagsFrom(const OptionSet<2>& options) {
  // Renegade option n -> the output bits it sets; 0 where it has no counterpart.
  static constexpr std::uint16_t kBits[13] = {0x0001, 0x0002, 0x0000, 0x0000, 0x0008,
                                              0x0010, 0x0020, 0x0040, 0x0000, 0x0000,
                                              0x0000, 0x0100, 0x0000};
  std::uint16_t flags = 0x0130;
  for (unsigned n = 0; n < 13; ++n) {
    if (options.Has(n)) flags = static_cast<std::uint16_t>(flags | kBits[n]);
  }
  return flags;
}

void FillMessageBoard(const RenegadeMessageBaseRecord& base, const RenegadeNetworkRecord& network,
                      std::string_view msgPath, records::MessageBoardRecord& board) {
  const std::string fileName = base.FileName.Get();
  CopyText(board.BoardName, base.BaseName);
  board.BoardFileName.Set(fileName);
  board.Conference = 'G';
  // The whole file name goes into the path, which is cut to its field afterwards.
  board.MessagePath.Set(std::string(msgPath) + fileName + "\\");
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
  if (base.AddressNumber < kRenegadeNetAddresses) {
    const RenegadeNetAddress& address = network.Addresses[base.AddressNumber];
    board.NetAddress[0].Set(static_cast<std::int16_t>(address.Zone.Get()));
    board.NetAddress[1].Set(static_cast<std::int16_t>(address.Net.Get()));
    board.NetAddress[2].Set(static_cast<std::int16_t>(address.Node.Get()));
    board.NetAddress[3].Set(static_cast<std::int16_t>(address.Point.Get()));
  } else {
    for (auto& word : board.NetAddress) word.Set(0);
  }
}

void Converter::ConvertMessageBases() {
  console_.WriteLn("Converting MBASES.DAT");

  const std::string dataPath = config_.RenegadeDataPath.Get();
  const std::string msgPath = config_.RenegadeMsgPath.Get();

  RenegadeNetworkRecord network{};
  {
    auto networkFile = RenegadeNetworkFile::Open(dataPath + "NETWORK.DAT", host::OpenMode::kRead);
    networkFile.Read(0, network);
    networkFile.Close();
  }

  auto bases = RenegadeMessageBaseFile::Open(dataPath + "MBASES.DAT", host::OpenMode::kRead);
  auto boards = records::MessageBoardFile::Create(dataPath + "MBOARDS.DAT");
  const std::uint64_t count = bases.Count();
  RenegadeMessageBaseRecord base{};
  for (std::uint64_t k = 0; k < count; ++k) {
    bases.Read(k, base);
    FillMessageBoard(base, network, msgPath, messageBoard_);
    boards.Write(k, messageBoard_);
  }
  boards.Close();
  bases.Close();
  counts_.messageBases = count;
}

}  // namespace morvane::convert
