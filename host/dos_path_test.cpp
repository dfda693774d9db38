#include "host/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

// Sets MORVANE_DRIVE_* and the working directory for one test, and puts both back.
class EnvironmentGuard {
 public:
  EnvironmentGuard() : cwd_(fs::current_path()) {
    for (char d = 'A'; d <= 'Z'; ++d) {
      const std::string var = std::string("MORVANE_DRIVE_") + d;
      if (const char* v = std::getenv(var.c_str())) saved_[var] = v;
      ::unsetenv(var.c_str());
    }
    DosNames::ResetCurrent();
  }
  ~EnvironmentGuard() {
    for (char d = 'A'; d <= 'Z'; ++d) ::unsetenv((std::string("MORVANE_DRIVE_") + d).c_str());
    for (const auto& [var, value] : saved_) ::setenv(var.c_str(), value.c_str(), 1);
    fs::current_path(cwd_);
    DosNames::ResetCurrent();
  }
  void Set(char drive, const fs::path& root) {
    ::setenv((std::string("MORVANE_DRIVE_") + drive).c_str(), root.c_str(), 1);
  }

 private:
  fs::path cwd_;
  std::map<std::string, std::string> saved_;
};

// A board on two drives:
//   c/bbs/data/users.dat, c/bbs/Menus/, c/bbs/MENUS/ (same name but for case)
//   d/Files/
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "c/bbs/data");
    fs::create_directories(dir_ / "c/bbs/Menus");
    fs::create_directories(dir_ / "c/bbs/MENUS");
    fs::create_directories(dir_ / "d/Files");
    WriteFileBytes(dir_ / "c/bbs/data/users.dat", "u");
    drives_.Map('C', dir_ / "c");
    drives_.Map('D', dir_ / "d");
  }
  // The DOS view with the working directory at scratch/<cwd>.
  DosNames Names(const std::string& cwd) const { return DosNames(drives_, dir_ / cwd); }
  // A host path as a path below the scratch directory ("c/bbs/data").
  std::string Rel(const fs::path& host) const {
    return host.lexically_relative(dir_.Path()).generic_string();
  }

  ScratchDir dir_;
  DriveMap drives_;
};

using namespace std::literals;

// A DOS path and the host path it names, below the scratch directory.
using ToHostCase = testsupport::TestCase<std::string_view, const char*>;

TEST_F(DosPathTest, ToHostResolvesFromTheCurrentDirectory) {
  const ToHostCase cases[] = {
      {"users.dat", "c/bbs/data/users.dat"},
      {"USERS.DAT", "c/bbs/data/users.dat"},
      {".\\Users.Dat", "c/bbs/data/users.dat"},
      {"", "c/bbs/data"},
      {"c:users.dat", "c/bbs/data/users.dat"},  // the current drive keeps its directory
      {"C:\\BBS\\DATA\\USERS.DAT", "c/bbs/data/users.dat"},
      {"C:/bbs/data/users.dat", "c/bbs/data/users.dat"},
      {"C:\\BBS\\\\DATA\\", "c/bbs/data"},
      {"\\BBS", "c/bbs"},
      {"\\", "c"},
      {"..\\MENUS", "c/bbs/MENUS"},  // exact matches preferred over case-only ones
      {"..\\Menus", "c/bbs/Menus"},
      {"..\\menus", "c/bbs/MENUS"},      // no exact match: the same entry every time
      {"..\\..\\..\\..\\BBS", "c/bbs"},  // ".." stops at the drive's root
      {"C:\\..\\..\\BBS\\DATA", "c/bbs/data"},
      {"new.dat", "c/bbs/data/NEW.DAT"},  // new names in upper case
      {"newdir\\Sub\\file.txt", "c/bbs/data/NEWDIR/SUB/FILE.TXT"},
      {"newdir\\..\\users.dat", "c/bbs/data/users.dat"},
      {"D:files\\x.dat", "d/Files/X.DAT"},  // another drive: from its root
      {"d:\\FILES", "d/Files"},
      {"D:..", "d"},
      {"USERS.DAT\0\\..\\X"sv, "c/bbs/data/users.dat"},  // a zero byte ends the name
      {"..\0X\\..\\.."sv, "c/bbs"},
  };
  const DosNames names = Names("c/bbs/data");
  testsupport::ExpectResultsMatch(cases,
                                  [&](std::string_view dos) { return Rel(names.ToHost(dos)); });
}

TEST_F(DosPathTest, ToHostKeepsTheHostSpellingOfTheCurrentDirectory) {
  // The working directory is Menus; its sibling MENUS must not be taken for it.
  const DosNames names = Names("c/bbs/Menus");
  EXPECT_EQ(names.CurrentDirectory(), "C:\\BBS\\MENUS");
  EXPECT_EQ(Rel(names.ToHost("main.mnu")), "c/bbs/Menus/MAIN.MNU");
  EXPECT_EQ(Rel(names.ToHost("")), "c/bbs/Menus");
  EXPECT_EQ(Rel(names.ToHost("..\\data")), "c/bbs/data");
  // The expanded name is the same file as the short one.
  EXPECT_EQ(names.Expand("main.mnu"), "C:\\BBS\\MENUS\\MAIN.MNU");
  EXPECT_EQ(Rel(names.ToHost(names.Expand("main.mnu"))), "c/bbs/Menus/MAIN.MNU");
  EXPECT_EQ(Rel(names.ToHost("..\\MENUS")), "c/bbs/Menus");
}

// A DOS name holds the PC's letters as CP437 bytes ("DÄTEN": Ä is 8Eh); unzip and the
// emulators write such a folder's name in UTF-8. Either spelling is the folder.
TEST_F(DosPathTest, PcLettersFindTheHostNameInEitherSpelling) {
  fs::create_directories(dir_ / "c/utf8/D\xC3\x84TEN");   // Ä in UTF-8
  fs::create_directories(dir_ / "c/raw/D\x8ETEN");        // the PC's byte
  fs::create_directories(dir_ / "c/lower/d\xC3\x84ten");  // letters in another case
  fs::create_directories(dir_ / "c/both/D\x8ETEN");       // both: the PC's byte is exact
  fs::create_directories(dir_ / "c/both/D\xC3\x84TEN");
  fs::create_directories(dir_ / "c/other/D\xC3\xA4TEN");  // ä is another letter (84h)
  const ToHostCase cases[] = {
      {"C:\\UTF8\\D\x8ETEN\\USERS.DAT", "c/utf8/D\xC3\x84TEN/USERS.DAT"},
      {"C:\\RAW\\D\x8ETEN\\USERS.DAT", "c/raw/D\x8ETEN/USERS.DAT"},
      {"C:\\LOWER\\D\x8ETEN", "c/lower/d\xC3\x84ten"},
      {"C:\\BOTH\\D\x8ETEN", "c/both/D\x8ETEN"},
      {"C:\\OTHER\\D\x8ETEN", "c/other/D\x8ETEN"},  // not there: as DOS would make it
      {"C:\\OTHER\\D\x84TEN", "c/other/D\xC3\xA4TEN"},
  };
  const DosNames names = Names("c");
  testsupport::ExpectResultsMatch(cases,
                                  [&](std::string_view dos) { return Rel(names.ToHost(dos)); });
  // A folder the program makes in the UTF-8 spelling is found once it is there.
  EXPECT_EQ(Rel(names.ToHost("C:\\UTF8\\N\x8EU")), "c/utf8/N\x8EU");
  fs::create_directories(dir_ / "c/utf8/N\xC3\x84U");
  names.Forget(dir_ / "c/utf8/N\xC3\x84U");
  EXPECT_EQ(Rel(names.ToHost("C:\\UTF8\\N\x8EU")), "c/utf8/N\xC3\x84U");
}

TEST_F(DosPathTest, UnmappedDriveIsInvalidDriveAtTheOperation) {
  const DosNames names = Names("c/bbs");
  try {
    (void)names.ToHost("E:\\BBS\\USERS.DAT", "create");
    FAIL() << "no error for an unmapped drive";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code(), dos_error::kInvalidDrive);
    EXPECT_EQ(e.Place(), "create E:\\BBS\\USERS.DAT");
  }
}

TEST_F(DosPathTest, ExpandGivesTheFullDosName) {
  const testsupport::TestCase<const char*, const char*> cases[] = {
      {"users.dat", "C:\\BBS\\DATA\\USERS.DAT"},
      {"", "C:\\BBS\\DATA"},
      {".", "C:\\BBS\\DATA"},
      {"sub\\", "C:\\BBS\\DATA\\SUB"},
      {"a/b\\c", "C:\\BBS\\DATA\\A\\B\\C"},
      {"..", "C:\\BBS"},
      {"..\\..", "C:\\"},
      {"..\\..\\..\\x", "C:\\X"},
      {"\\", "C:\\"},
      {"\\msgs\\", "C:\\MSGS"},
      {"c:foo", "C:\\BBS\\DATA\\FOO"},
      {"D:foo", "D:\\FOO"},
      {"d:", "D:\\"},
      {"E:\\x\\..\\y", "E:\\Y"},  // text only: the drive need not be mapped
  };
  const DosNames names = Names("c/bbs/data");
  testsupport::ExpectResultsMatch(cases, [&](const char* dos) { return names.Expand(dos); });
}

// The drives mapped and the working directory; the current DOS directory they give
// (nullptr: the working directory is under no drive).
using CurrentCase =
    testsupport::TestCase<std::pair<std::vector<std::pair<char, std::string>>, std::string>,
                          const char*>;

TEST(DosNamesTest, CurrentDirectoryComesFromTheLongestMapping) {
  // Purely by name: none of these directories needs to exist.
  const CurrentCase cases[] = {
      {{{{'C', "/"}}, "/"}, "C:\\"},
      {{{{'C', "/"}}, "/home/ann/bbs"}, "C:\\HOME\\ANN\\BBS"},
      {{{{'C', "/srv/dos/"}}, "/srv/dos"}, "C:\\"},
      {{{{'C', "/srv/dos"}}, "/srv/dos/bbs/Data/"}, "C:\\BBS\\DATA"},
      {{{{'C', "/srv"}, {'D', "/srv/dos"}}, "/srv/dos/bbs"}, "D:\\BBS"},
      {{{{'D', "/srv/dos"}, {'C', "/srv"}}, "/srv/other"}, "C:\\OTHER"},
      {{{{'C', "/srv/dos"}}, "/srv/dosx"}, nullptr},  // a prefix of the name is not enough
      {{{{'C', "/srv/dos"}}, "/home/ann"}, nullptr},
      {{{}, "/home/ann"}, nullptr},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const char* current) {
    const auto& [mapped, cwd] = in;
    DriveMap drives;
    for (const auto& [letter, root] : mapped) drives.Map(letter, root);
    if (current == nullptr) {
      EXPECT_THROW(DosNames(drives, cwd), HostSetupError);
      return;
    }
    const DosNames names(drives, cwd);
    EXPECT_EQ(names.CurrentDirectory(), current);
    EXPECT_EQ(names.CurrentDrive(), current[0]);
  });
}

TEST(DosNamesTest, SetupErrorSaysWhereAndWhatToSet) {
  DriveMap drives;
  drives.Map('C', "/srv/dos");
  try {
    DosNames names(drives, "/home/ann/bbs");
    FAIL() << "no error for a working directory under no drive";
  } catch (const HostSetupError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("/home/ann/bbs"), std::string::npos) << message;
    EXPECT_NE(message.find("MORVANE_DRIVE_C"), std::string::npos) << message;
    EXPECT_NE(message.find("C: /srv/dos"), std::string::npos)
        << "the mapping in force: " << message;
  }
}

TEST(DriveMapTest, FromEnvironment) {
  EnvironmentGuard env;
  {
    const DriveMap map = DriveMap::FromEnvironment();
    EXPECT_EQ(map.Root('C'), fs::path("/")) << "no variable set: C: is the host root";
    EXPECT_FALSE(map.Root('D'));
    EXPECT_TRUE(map.IsDefault());
    // The forgotten mapping is what the report of a failure points at.
    const DosNames names(map, fs::temp_directory_path());
    EXPECT_EQ(names.DescribeHostPath("C:\\MORVANE-NO-SUCH-DIR\\users.dat"),
              "C:\\MORVANE-NO-SUCH-DIR\\USERS.DAT is the host path "
              "/MORVANE-NO-SUCH-DIR/USERS.DAT: drive C: is / because no MORVANE_DRIVE_ "
              "variable is set (set MORVANE_DRIVE_C to the host folder of the board's "
              "drive C:).");
  }
  ScratchDir dir;
  env.Set('D', dir.Path());
  env.Set('Z', dir.Path() / "sub/");
  const DriveMap map = DriveMap::FromEnvironment();
  EXPECT_FALSE(map.Root('C')) << "C: is the host root only when no drive is set";
  EXPECT_EQ(map.Root('d'), dir.Path());
  EXPECT_EQ(map.Root('Z'), dir.Path() / "sub");
  EXPECT_FALSE(map.IsDefault());
  EXPECT_FALSE(map.Root('1'));

  // Set but empty is a mistake, not the host root.
  env.Set('E', "");
  try {
    (void)DriveMap::FromEnvironment();
    ADD_FAILURE() << "an empty drive setting was taken";
  } catch (const HostSetupError& e) {
    EXPECT_NE(std::string(e.what()).find("MORVANE_DRIVE_E is set but empty"), std::string::npos)
        << e.what();
  }
}

// The host root a tool maps for paths on no drive is named as what it is: no variable
// sets it, so none is named.
TEST(DriveMapTest, TheHostRootOfAToolIsSetByNoVariable) {
  ScratchDir dir;
  DriveMap map;
  map.Map('C', dir.Path());
  map.MapHostRoot('Z');
  EXPECT_EQ(map.Root('Z'), fs::path("/"));
  EXPECT_TRUE(map.IsHostRoot('z'));
  EXPECT_FALSE(map.IsHostRoot('C'));
  const DosNames names(map, dir.Path());
  const std::string note = names.DescribeHostPath("Z:\\DEV\\FD\\63");
  EXPECT_EQ(note,
            "Z:\\DEV\\FD\\63 is the host path /dev/fd/63: drive Z: is /, the host root, for a "
            "path under no drive a MORVANE_DRIVE_ variable maps.");
  EXPECT_EQ(note.find("MORVANE_DRIVE_Z"), std::string::npos);
  EXPECT_NE(names.DescribeHostPath("C:\\X.DAT").find(", set by MORVANE_DRIVE_C."),
            std::string::npos);
}

TEST(DosNamesTest, CurrentIsMadeFromTheEnvironmentAndWorkingDirectory) {
  EnvironmentGuard env;
  ScratchDir dir;
  fs::create_directories(dir / "Bbs/data");
  env.Set('C', dir.Path());
  fs::current_path(dir / "Bbs/data");
  EXPECT_EQ(DosNames::Current().CurrentDirectory(), "C:\\BBS\\DATA");
  EXPECT_EQ(DosNames::Current().ToHost("x.dat"), dir / "Bbs/data/X.DAT");

  // Made once: a later change of directory does not move the DOS view.
  fs::current_path(dir.Path());
  EXPECT_EQ(DosNames::Current().CurrentDirectory(), "C:\\BBS\\DATA");
}

TEST(DosNamesTest, CurrentUnderNoDriveIsASetupError) {
  EnvironmentGuard env;
  ScratchDir dir;
  fs::create_directories(dir / "board");
  fs::create_directories(dir / "elsewhere");
  env.Set('C', dir / "board");
  fs::current_path(dir / "elsewhere");
  EXPECT_THROW(DosNames::Current(), HostSetupError);
}

}  // namespace
}  // namespace morvane::host
