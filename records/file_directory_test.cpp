/*
 * Checks the marker's bytes, the name building and the files created; the file tests close the
 * file before they compare its host bytes with one shared marker image.
 */
#include "records/file_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/record_bytes.h"
#include "testsupport/scratch_drive_fixture.h"

namespace morvane::records {
namespace {

using testsupport::RecordBytes;
using FileDirectoryTest = testsupport::ScratchDriveTest;

// One length byte, nine characters and 140 zeros make the 150 bytes of a record. The literal is
// split because "\x09C" would be read as one longer hex escape.
const std::string kMarkerBytes = std::string(
                                     "\x09"
                                     "CONVERTED") +
                                 std::string(140, '\0');

TEST(FileDirectory, MarkerRecordBytes) {
  EXPECT_EQ(RecordBytes(MakeConvertedMarker()), kMarkerBytes);
}

TEST(FileDirectory, NameIsBaseNameAndDir) {
  EXPECT_EQ(FileDirectoryName("sysop"), "sysop.DIR");
  EXPECT_EQ(FileDirectoryName("MISC"), "MISC.DIR");
}

TEST_F(FileDirectoryTest, NewDirectoryFileHoldsTheMarkerAlone) {
  for (const char* base : {"sysop", "misc"}) {
    SCOPED_TRACE(base);
    auto file = CreateFileDirectory(base);
    file.Write(0, MakeConvertedMarker());
    file.Close();
  }
  // A new file gets an upper-case host name even from a lower-case base.
  EXPECT_EQ(HostBytes("SYSOP.DIR"), kMarkerBytes);
  EXPECT_EQ(HostBytes("MISC.DIR"), kMarkerBytes);
}

TEST_F(FileDirectoryTest, ExistingDirectoryFileOfAnyCaseIsReplaced) {
  // The area SYSOP and the file sysop.DIR are the same, names compare without case.
  PutHostBytes("sysop.DIR", std::string(450, 'x'));
  auto file = CreateFileDirectory("SYSOP");
  file.Write(0, MakeConvertedMarker());
  file.Close();
  // The old content was 450 bytes, three records long, so any tail left over would fail here.
  EXPECT_EQ(HostBytes("sysop.DIR"), kMarkerBytes);
  // No second file beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch_.Drive())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace morvane::records
