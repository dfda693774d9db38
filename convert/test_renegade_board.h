// Test fixture: a small Renegade board in a scratch drive C:, written through the
// Renegade record declarations, and R2M run in it with piped keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/renegade_records.h"
#include "records/file_board.h"
#include "records/message_board.h"
#include "records/user.h"
#include "testsupport/record_bytes.h"
#include "testsupport/testsupport.h"

namespace morvane::convert::test {

namespace fs = std::filesystem;

using testsupport::RecordBytes;
using testsupport::RecordsBytes;

// The whole records of a file, and a failure when its size is no multiple of the record.
template <class R>
std::vector<R> ReadRecords(const fs::path& file) {
  SCOPED_TRACE(file.string());
  return testsupport::RecordsOf<R>(testsupport::ReadFileBytes(file));
}

// A short text field's length byte and all its characters, set as raw bytes (to
// build texts that their capacity cannot hold).
template <std::size_t N>
void SetRawText(ShortText<N>& text, std::uint8_t length, char fill) {
  text.length = length;
  text.chars.fill(fill);
}

// A Renegade account with a distinct value in every field the converter reads; `seed`
// keeps accounts apart.
inline RenegadeUserRecord SampleUser(int seed) {
  const std::string s = std::to_string(seed);
  const auto base = static_cast<std::uint8_t>(seed * 16);
  RenegadeUserRecord u{};
  u.UserName.Set("USER NAME " + s);
  u.RealName.Set("Real Name " + s);
  u.Password.Set("PASS" + s);
  u.PhoneNumber.Set("555-010-" + s);
  u.BirthDate.Set("02/0" + s + "/70");
  u.Date117.Set("03/0" + s + "/95");
  u.Date126.Set("04/0" + s + "/96");
  u.StreetAddress.Set(s + " Elm Street");
  u.CityState.Set("Springfield, IL " + s);
  u.ZipCode.Set("6270" + s);
  u.ComputerType.Set("Computer " + s);
  u.Occupation.Set("Occupation " + s);
  u.Reference.Set("Reference " + s);
  u.Spare316.fill(0xEE);
  u.Text352.Set("T352-" + s);
  u.Text361.Set("T361-" + s);
  u.RenegadeStatusByte = 0;
  u.ARFlags.Insert('A');
  u.ARFlags.Insert(static_cast<char>('C' + seed % 20));
  u.Gender = seed % 2 == 0 ? 'F' : 'M';
  u.Value405.Set(0x01020304 + seed);
  u.Value409.Set(0x05060708 + seed);
  u.Value413.Set(0x090A0B0C + seed);
  for (int i = 0; i < 10; ++i) {
    u.Values417[static_cast<std::size_t>(i)].Set(static_cast<std::int16_t>(1000 * (i + 1) + seed));
  }
  u.Value437.Set(static_cast<std::int16_t>(-1234 - seed));
  for (std::size_t i = 0; i < 5; ++i) u.Values443[i] = static_cast<std::uint8_t>(base + 40 + i);
  for (std::size_t i = 0; i < 4; ++i) u.Values449[i] = static_cast<std::uint8_t>(base + 50 + i);
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t i = 0; i < 10; ++i) {
      u.ColourTable[row][i] = static_cast<std::uint8_t>(base + 10 * row + i + 1);
    }
  }
  u.Value1540.Set(0x7777);
  u.Value1542 = static_cast<std::uint8_t>(base + 60);
  u.Value1544.Set(0x11223344 + seed);
  u.Value1548 = static_cast<std::uint8_t>(base + 61);
  u.Value1550 = static_cast<std::uint8_t>(base + 62);
  u.Value1551.Set(0x55667788 + seed);
  u.Value1555.Set(-0x10203040 - seed);
  u.Value1564 = static_cast<std::uint8_t>(base + 63);
  return u;
}

// A Renegade message base with distinct values in every field that is read.
inline RenegadeMessageBaseRecord SampleMessageBase(int seed) {
  const std::string s = std::to_string(seed);
  RenegadeMessageBaseRecord b{};
  b.BaseName.Set("Message Base " + s);
  b.FileName.Set("MSGB" + s);
  b.Text91.Set("ACS-A" + s);
  b.Text112.Set("ACS-B" + s);
  b.Text133.Set("ACS-C" + s);
  b.Spare154.fill(0xEE);
  b.Value175.Set(static_cast<std::uint16_t>(500 + seed));
  b.BaseType = static_cast<std::uint8_t>(seed % 5);
  b.Text178.Set("T178-" + s);
  b.Value201 = static_cast<std::uint8_t>(0x40 + seed);
  b.Text203.Set("Origin line of base " + s);
  b.AddressNumber = static_cast<std::uint8_t>(seed % 10);
  b.Value259.Set(static_cast<std::uint16_t>(60000 + seed));
  return b;
}

// A Renegade file base with distinct values in every field that is read.
inline RenegadeFileBaseRecord SampleFileBase(int seed) {
  const std::string s = std::to_string(seed);
  RenegadeFileBaseRecord b{};
  b.BaseName.Set("File Base " + s);
  b.FileName.Set("FILEB" + s);
  b.DownloadPath.Set("C:\\RG\\FILES\\DL" + s + "\\");
  b.SecondPath.Set("C:\\RG\\FILES\\UL" + s + "\\");
  b.Value136.Set(static_cast<std::uint16_t>(40000 + seed));
  b.Text138.Set("T138-" + s);
  b.Value159 = static_cast<std::uint8_t>(0x90 + seed);
  b.Value160 = static_cast<std::uint8_t>(0xA0 + seed);
  b.Spare161.fill(0xEE);
  b.Text164.Set("ACS-D" + s);
  b.Text185.Set("ACS-E" + s);
  return b;
}

// A network table whose ten addresses all differ.
inline RenegadeNetworkRecord SampleNetwork() {
  RenegadeNetworkRecord n{};
  n.Spare0.fill(0xEE);
  for (std::size_t i = 0; i < kRenegadeNetAddresses; ++i) {
    const auto v = static_cast<std::uint16_t>(100 * (i + 1));
    n.Addresses[i].Zone.Set(static_cast<std::uint16_t>(v + 1));
    n.Addresses[i].Net.Set(static_cast<std::uint16_t>(v + 2));
    n.Addresses[i].Node.Set(static_cast<std::uint16_t>(v + 3));
    n.Addresses[i].Point.Set(static_cast<std::uint16_t>(v + 4));
  }
  return n;
}

// A Renegade board: RENEGADE.DAT in the root (R2M's current directory), the other files
// in DATA, which RenegadeDataPath names as C:\DATA\. A file left as nullopt is not made.
struct RenegadeBoard {
  RenegadeConfigRecord config{};
  std::optional<RenegadeNetworkRecord> network = SampleNetwork();
  std::optional<std::vector<RenegadeUserRecord>> users =
      std::vector<RenegadeUserRecord>{SampleUser(0), SampleUser(1), SampleUser(2)};
  bool userIndex = true;      // Renegade's USERS.IDX, one entry per account
  fs::path dataDir = "DATA";  // where the files other than RENEGADE.DAT are written
  std::optional<std::vector<RenegadeMessageBaseRecord>> messageBases =
      std::vector<RenegadeMessageBaseRecord>{SampleMessageBase(1), SampleMessageBase(2)};
  std::optional<std::vector<RenegadeFileBaseRecord>> fileBases =
      std::vector<RenegadeFileBaseRecord>{SampleFileBase(1), SampleFileBase(2), SampleFileBase(3)};

  RenegadeBoard() {
    config.RenegadeDataPath.Set("C:\\DATA\\");
    config.RenegadeMsgPath.Set("C:\\RG\\MSGS\\");
  }

  void WriteTo(const fs::path& root) const {
    using morvane::testsupport::WriteFileBytes;
    const fs::path data = root / dataDir;
    fs::create_directories(data);
    WriteFileBytes(root / "RENEGADE.DAT", RecordBytes(config));
    if (network) WriteFileBytes(data / "NETWORK.DAT", RecordBytes(*network));
    if (users) {
      WriteFileBytes(data / "USERS.DAT", RecordsBytes(*users));
      if (userIndex) {
        WriteFileBytes(data / "USERS.IDX",
                       std::string(users->size() * sizeof(RenegadeUserIndexRecord), 'i'));
      }
    }
    if (messageBases) WriteFileBytes(data / "MBASES.DAT", RecordsBytes(*messageBases));
    if (fileBases) WriteFileBytes(data / "FBASES.DAT", RecordsBytes(*fileBases));
  }
};

// Runs R2M in a board directory that is also drive C:'s root.
inline morvane::testsupport::ProgramRun RunR2MIn(const fs::path& board,
                                                 const std::string& keys = "y\n") {
  morvane::testsupport::RunOptions options;
  options.input = keys;
  options.cwd = board;
  options.env = {{"MORVANE_DRIVE_C", board.string()}};
  return morvane::testsupport::RunBuiltProgram(R2M_EXE, options);
}

// R2M run in a scratch board with drive C: at its root.
class R2MTest : public ::testing::Test {
 protected:
  morvane::testsupport::ProgramRun Run(const std::string& keys = "y\n") {
    return RunR2MIn(scratch_.Path(), keys);
  }
  // Writes the board and runs R2M with "y" and Enter; the run must succeed.
  morvane::testsupport::ProgramRun Convert(const RenegadeBoard& board) {
    board.WriteTo(scratch_.Path());
    auto run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  fs::path Data(const std::string& name) const { return scratch_.Path() / "DATA" / name; }

  morvane::testsupport::ScratchDir scratch_;
};

}  // namespace morvane::convert::test
