// The DOS emulator's mount lines as the programs read them: the forms the emulator
// takes, what it passes over, and the lines it would refuse.
#include "host/emulator_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/failure.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::WriteFileBytes;

// A configuration file and the drives, notes and fatal notes it gives: "C=/abs" lines
// for the mounts (folders relative to the scratch folder), and a part of each note.
struct Config {
  std::string text;
};
void PrintTo(const Config& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

struct Expected {
  std::vector<std::string> mounts;  // "C=folder below the scratch folder" (or an absolute one)
  std::vector<std::string> notes;   // a part of each note's text, in order
  int fatal = 0;                    // how many of them stop the programs
};

class EmulatorDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"conf", "dos", "dos games", "cd", "home/dos", "conf/rel"}) {
      fs::create_directories(dir_ / folder);
    }
  }
  fs::path Conf() const { return dir_ / "conf" / "dosbox.conf"; }
  fs::path Home() const { return dir_ / "home"; }
  ScratchDir dir_;
};

TEST_F(EmulatorDrivesTest, MountLinesOfTheAutoexecSection) {
  const std::string root = dir_.Path().string();
  const testsupport::TestCase<Config, Expected> cases[] = {
      {{"[autoexec]\nmount c " + root + "/dos\n"}, {{"C=dos"}, {}, 0}},
      // Upper case, a drive with its colon, CR LF line ends, a leading @.
      {{"[AutoExec]\r\n@MOUNT C: " + root + "/dos\r\n"}, {{"C=dos"}, {}, 0}},
      // Quotes hold blanks; options before and after the folder take their values.
      {{"[autoexec]\nmount -t dir c \"" + root + "/dos games\" -freesize 1024 -label BBS\n"},
       {{"C=dos games"}, {}, 0}},
      {{"[autoexec]\nmount d " + root + "/cd -t cdrom -usecd 0 -ioctl\n"}, {{"D=cd"}, {}, 0}},
      // "~" is the home folder; a relative folder is the configuration file's own.
      {{"[autoexec]\nmount c ~/dos\nmount e ~\n"}, {{"C=home/dos", "E=home"}, {}, 0}},
      {{"[autoexec]\nmount c rel\nmount d ./rel/../../cd\n"}, {{"C=conf/rel", "D=cd"}, {}, 0}},
      // Several mounts, in the emulator's order; comments and other commands passed over.
      {{"# mount x /nowhere\n[autoexec]\n# mount y /nowhere\nrem mount y /nowhere\n"
        ":: mount y /nowhere\n@echo off\nmount c " +
        root + "/dos\nmount d " + root + "/cd\nc:\ncd bbs\ncall start.bat\n"},
       {{"C=dos", "D=cd"}, {}, 0}},
      // Only the [autoexec] section mounts; another section ends it.
      {{"[sdl]\nmount c " + root + "/dos\n[autoexec]\nmount d " + root + "/cd\n[dos]\nmount e " +
        root + "/dos\n"},
       {{"D=cd"}, {}, 0}},
      // A drive mounted twice keeps its first mount, as the emulator refuses the second;
      // after an unmount, the drive can be mounted again.
      {{"[autoexec]\nmount c " + root + "/dos\nmount c " + root + "/cd\n"},
       {{"C=dos"}, {"is mounted already (line 2)"}, 0}},
      {{"[autoexec]\nmount c " + root + "/dos\nmount -u c\nmount c " + root + "/cd\n"},
       {{"C=cd"}, {}, 0}},
      // Disk images and overlays map no drive.
      {{"[autoexec]\nimgmount d " + root + "/cd/game.iso -t iso\nmount c " + root +
        "/dos\nmount c " + root + "/cd -t overlay\n"},
       {{"C=dos"}, {"a disk image", "an overlay"}, 0}},
      // A folder that does not exist: the emulator mounts nothing there.
      {{"[autoexec]\nmount c " + root + "/missing\nmount d " + root + "/cd\n"},
       {{"D=cd"}, {"missing does not exist"}, 1}},
      {{"[autoexec]\nmount cc " + root + "/dos\nmount\nmount c\n"},
       {{}, {"is no drive letter"}, 0}},
      {{"[autoexec]\n"}, {{}, {}, 0}},
  };
  testsupport::ForEachCase(cases, [&](const Config& config, const Expected& expected) {
    const EmulatorDrives drives = ParseEmulatorDrives(config.text, Conf(), Home());
    std::vector<std::string> mounts;
    for (const EmulatorMount& m : drives.mounts) {
      const fs::path relative = m.folder.lexically_relative(dir_.Path());
      mounts.push_back(std::string(1, m.drive) + "=" + relative.string());
    }
    EXPECT_EQ(mounts, expected.mounts);
    ASSERT_EQ(drives.notes.size(), expected.notes.size());
    int fatal = 0;
    for (std::size_t i = 0; i < drives.notes.size(); ++i) {
      EXPECT_NE(drives.notes[i].text.find(expected.notes[i]), std::string::npos)
          << drives.notes[i].text;
      fatal += drives.notes[i].fatal ? 1 : 0;
    }
    EXPECT_EQ(fatal, expected.fatal);
  });
}

TEST_F(EmulatorDrivesTest, EachMountKeepsItsLineForMessages) {
  const std::string text = "[autoexec]\n\nmount c " + dir_.Path().string() + "/dos -t dir\n";
  const EmulatorDrives drives = ParseEmulatorDrives(text, Conf(), Home());
  ASSERT_EQ(drives.mounts.size(), 1u);
  EXPECT_EQ(drives.mounts[0].line, 3);
  EXPECT_EQ(drives.mounts[0].text, "mount c " + dir_.Path().string() + "/dos -t dir");
}

TEST_F(EmulatorDrivesTest, AFileThatCannotBeReadIsNamedWithItsSetting) {
  try {
    (void)ReadEmulatorDrives(dir_ / "none.conf", "MORVANE_DOSBOX_CONF");
    FAIL() << "a missing file was read";
  } catch (const HostSetupError& e) {
    EXPECT_NE(std::string(e.what()).find("MORVANE_DOSBOX_CONF names the DOS emulator's "
                                         "configuration " +
                                         (dir_ / "none.conf").string() + ", which cannot be read"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW((void)ReadEmulatorDrives(dir_ / "conf", "--from"), HostSetupError);
  WriteFileBytes(Conf(), "[autoexec]\nmount c " + (dir_ / "dos").string() + "\n");
  const EmulatorDrives drives = ReadEmulatorDrives(Conf(), "--from");
  ASSERT_EQ(drives.mounts.size(), 1u);
  EXPECT_EQ(drives.mounts[0].folder, dir_ / "dos");
}

}  // namespace
}  // namespace morvane::host
