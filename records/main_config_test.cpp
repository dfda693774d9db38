#include "records/main_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "host/failure.h"
#include "testsupport/record_bytes.h"
#include "testsupport/scratch_drive_fixture.h"
#include "testsupport/table_cases.h"

namespace morvane::records {
namespace {

using testsupport::ErrorOf;
using testsupport::RecordBytes;
using MainConfigTest = testsupport::ScratchDriveTest;

MainConfigRecord SampleConfig() {
  MainConfigRecord config{};
  config.DataPath.Set("C:\\BBS\\DATA\\");
  config.BbsName.Set("The Sample Board");
  config.Value928.Set(2400);
  config.AccessList[18].Set("s250");
  config.Archivers[7].Extension.Set("ZIP");
  config.AccessProfiles[10].Name.Set("Sysop ACS");
  config.LevelTables[7][255].Set(-1);
  config.Activity.Date.Set("12/31/95");
  config.SwapPath.Set("C:\\BBS\\SWAP\\");
  config.Spare8297[18] = 0xEE;  // the last byte of the record
  return config;
}

TEST_F(MainConfigTest, SaveThenLoadGivesTheSameRecord) {
  const MainConfigRecord saved = SampleConfig();
  SaveMainConfig(saved);
  EXPECT_EQ(HostBytes("MORVANE.DAT"), RecordBytes(saved));  // one record, nothing else

  MainConfigRecord loaded{};
  LoadMainConfig(loaded);
  EXPECT_EQ(RecordBytes(loaded), RecordBytes(saved));
  EXPECT_EQ(loaded.DataPath.Get(), "C:\\BBS\\DATA\\");

  MainConfigRecord again{};
  EXPECT_TRUE(TryLoadMainConfig(again).has_value());
  EXPECT_EQ(RecordBytes(again), RecordBytes(saved));
}

TEST_F(MainConfigTest, SaveReplacesALongerFile) {
  PutHostBytes("MORVANE.DAT", std::string(9000, 'x'));
  SaveMainConfig(SampleConfig());
  EXPECT_EQ(HostBytes("MORVANE.DAT").size(), 8316u);
}

TEST_F(MainConfigTest, AnyContentAroundDataPathIsReadWhole) {
  // A board's own file: every byte set, spare stretches included.
  std::string bytes(8316, '\xA5');
  const std::string path = "D:\\MORVANE\\DATA\\";
  bytes[0] = static_cast<char>(path.size());
  bytes.replace(1, path.size(), path);
  PutHostBytes("morvane.dat", bytes);  // the installer's lower-case name is found too

  MainConfigRecord config{};
  LoadMainConfig(config);
  EXPECT_EQ(config.DataPath.Get(), path);
  EXPECT_EQ(RecordBytes(config), bytes);
}

TEST_F(MainConfigTest, ShortFileIsError100) {
  for (std::size_t size : {0u, 80u, 8315u}) {
    SCOPED_TRACE("MORVANE.DAT of " + std::to_string(size) + " bytes");
    PutHostBytes("MORVANE.DAT", std::string(size, '\0'));
    MainConfigRecord config{};
    EXPECT_EQ(ErrorOf([&] { LoadMainConfig(config); }), host::dos_error::kDiskRead);
    EXPECT_EQ(ErrorOf([&] { (void)TryLoadMainConfig(config); }), host::dos_error::kDiskRead);
  }
}

TEST_F(MainConfigTest, MissingFile) {
  MainConfigRecord config{};
  EXPECT_EQ(ErrorOf([&] { LoadMainConfig(config); }), host::dos_error::kFileNotFound);
  const host::Status loaded = TryLoadMainConfig(config);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), host::dos_error::kFileNotFound);
}

// Only a missing file is "no configuration": one that is there but no regular file is
// refused at its open, never taken for absent.
TEST_F(MainConfigTest, PresentButNoRegularFileIsError5) {
  for (const testsupport::OddFile kind : testsupport::kOddFiles) {
    SCOPED_TRACE(testsupport::OddFileName(kind));
    testsupport::MakeOddFile(scratch_.Drive() / "MORVANE.DAT", kind);
    MainConfigRecord config{};
    EXPECT_EQ(ErrorOf([&] { (void)TryLoadMainConfig(config); }), host::dos_error::kAccessDenied);
  }
}

TEST(DataFilePath, JoinsAsPlainText) {
  // Each case: a data path and a file's name; the two joined.
  const testsupport::TestCase<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"C:\\BBS\\DATA\\", "users.dat"}, "C:\\BBS\\DATA\\users.dat"},
      {{"", "USERS.DAT"}, "USERS.DAT"},  // the current directory
      {{"DATA\\", "STRING0.DAT"}, "DATA\\STRING0.DAT"},
      // Without the backslash the last directory and the name run together.
      {{"C:\\BBS\\DATA", "users.dat"}, "C:\\BBS\\DATAusers.dat"},
      {{"C:\\", "MORVSTR.CTL"}, "C:\\MORVSTR.CTL"},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const std::string& joined) {
    const auto& [dataPath, name] = in;
    EXPECT_EQ(DataFilePath(dataPath, name), joined);
    ShortText<79> field;
    field.Set(std::string(79, 'J'));  // a longer earlier text leaves its tail behind
    field.Set(dataPath);
    EXPECT_EQ(DataFilePath(field, name), joined);
  });
}

TEST(DataFilePath, PathCutTo79Characters) {
  MainConfigRecord config{};
  const std::string longPath = "C:\\" + std::string(90, 'D') + "\\";
  config.DataPath.Set(longPath);
  EXPECT_EQ(DataFilePath(config.DataPath, "USERS.DAT"), longPath.substr(0, 79) + "USERS.DAT");
}

}  // namespace
}  // namespace morvane::records
