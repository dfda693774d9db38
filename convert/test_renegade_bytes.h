// Test fixture: Renegade 10.05 files written byte by byte from Renegade's own record
// layout (offsets and sizes as Renegade stores them), never through the converter's
// record declarations, so that a wrong declaration cannot hide in its own oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/testsupport.h"

namespace morvane::convert::test::renegade_bytes {

// Record sizes of the files R2M reads.
inline constexpr std::size_t kConfigSize = 9471;      // RENEGADE.DAT
inline constexpr std::size_t kUserSize = 1567;        // USERS.DAT
inline constexpr std::size_t kUserIndexSize = 45;     // USERS.IDX
inline constexpr std::size_t kMessageBaseSize = 272;  // MBASES.DAT
inline constexpr std::size_t kNetworkSize = 232;      // NETWORK.DAT
inline constexpr std::size_t kFileBaseSize = 237;     // FBASES.DAT

// One record's bytes, zero to begin with.
struct Record {
  std::string bytes;
  explicit Record(std::size_t size, char fill = '\0') : bytes(size, fill) {}

  // A Pascal string[capacity] at `at`: its length byte, then its characters.
  Record& Text(std::size_t at, std::size_t capacity, std::string_view text) {
    EXPECT_LE(text.size(), capacity) << "text at " << at;
    bytes[at] = static_cast<char>(text.size());
    bytes.replace(at + 1, text.size(), text);
    return *this;
  }
  // Raw bytes at `at` (a length byte of any value, a stretch of one byte).
  Record& Raw(std::size_t at, std::string_view raw) {
    bytes.replace(at, raw.size(), raw);
    return *this;
  }
  Record& Byte(std::size_t at, std::uint8_t value) {
    bytes[at] = static_cast<char>(value);
    return *this;
  }
};

// Renegade's main configuration: the data path at 0, the message path at 164.
inline Record Config(std::string_view dataPath, std::string_view msgPath) {
  return Record(kConfigSize).Text(0, 79, dataPath).Text(164, 79, msgPath);
}

// A Renegade account: Name at 0, RealName at 37, Pw at 74 (string[20]), the lockout
// file's name at 361 (string[8]) and the status flags at 373 (bit 0 locked out, bit 1
// deleted).
inline Record User(std::string_view name, std::string_view password = "SECRET",
                   std::uint8_t status = 0, std::string_view lockoutFile = "") {
  return Record(kUserSize)
      .Text(0, 36, name)
      .Text(37, 36, name)
      .Text(74, 20, password)
      .Text(361, 8, lockoutFile)
      .Byte(373, status);
}

// A Renegade message base: Name string[40] at 0, FileName string[8] at 41 and the base's
// own message path string[40] at 50.
inline Record MessageBase(std::string_view name, std::string_view fileName,
                          std::string_view ownPath = "") {
  return Record(kMessageBaseSize).Text(0, 40, name).Text(41, 8, fileName).Text(50, 40, ownPath);
}

// A Renegade file base: Name string[40] at 0, FileName string[12] at 41, DLPath
// string[40] at 54.
inline Record FileBase(std::string_view name, std::string_view fileName,
                       std::string_view downloadPath) {
  return Record(kFileBaseSize).Text(0, 40, name).Text(41, 12, fileName).Text(54, 40, downloadPath);
}

inline std::string Joined(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) out += r.bytes;
  return out;
}

// A Renegade board below `root`: RENEGADE.DAT there, the rest in `dataDir` (the host
// folder the data path names).
struct Board {
  Record config = Config("C:\\DATA\\", "C:\\RG\\MSGS\\");
  std::vector<Record> users = {User(""), User("SYSOP"), User("ALICE")};
  std::vector<Record> messageBases = {MessageBase("General", "GENERAL")};
  std::vector<Record> fileBases = {FileBase("Uploads", "UPLOADS", "C:\\RG\\UL\\")};
  std::filesystem::path dataDir = "DATA";

  void WriteTo(const std::filesystem::path& root) const {
    using testsupport::WriteFileBytes;
    const std::filesystem::path data = root / dataDir;
    std::filesystem::create_directories(data);
    WriteFileBytes(root / "RENEGADE.DAT", config.bytes);
    WriteFileBytes(data / "NETWORK.DAT", Record(kNetworkSize).bytes);
    WriteFileBytes(data / "USERS.DAT", Joined(users));
    WriteFileBytes(data / "USERS.IDX", std::string(users.size() * kUserIndexSize, '\0'));
    WriteFileBytes(data / "MBASES.DAT", Joined(messageBases));
    WriteFileBytes(data / "FBASES.DAT", Joined(fileBases));
  }
};

}  // namespace morvane::convert::test::renegade_bytes
