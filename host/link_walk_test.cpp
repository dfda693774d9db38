#include "host/link_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "host/board_owner.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "testsupport/scratch_drive.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::WriteFileBytes;

// Two users who are neither this process's user nor root: the board's owner, where a
// test makes one, and a user the board does not trust.
constexpr uid_t kFolderOwner = 65533;
constexpr uid_t kStranger = 65534;

void Own(const fs::path& path, uid_t uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

// Drive C: holds BOARD, root's folder that anyone may write but only the owner of an
// entry may replace it (sticky, as /tmp), and ELSEWHERE, the files a link could lead
// to outside the board.
class LinkRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "links of other users are made by root";
    ::chmod(drive_.Drive().c_str(), 0755);
    fs::create_directories(board_);
    ::chmod(board_.c_str(), 01777);
    fs::create_directories(elsewhere_);
    WriteFileBytes(elsewhere_ / "SECRET", "outside the board");
  }

  void TearDown() override { ForgetBoardHome(); }

  // A link at BOARD/name to `target`, owned by `owner`.
  void Link(const std::string& name, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, board_ / name);
    Own(board_ / name, owner);
  }

  void ExpectElsewhereUntouched() {
    EXPECT_EQ(ReadFileBytes(elsewhere_ / "SECRET"), "outside the board");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(elsewhere_)) ++entries;
    EXPECT_EQ(entries, 1u) << "nothing was made beside it";
  }

  morvane::testsupport::ScratchDrive drive_;
  fs::path board_ = drive_.Drive() / "BOARD";
  fs::path elsewhere_ = drive_.Drive() / "ELSEWHERE";
};

// The DOS error of one service on a DOS name; 0 when it succeeded.
using Service = std::function<int(const std::string& dosName)>;

int Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& e) {
    return e.Code();
  }
  return 0;
}

struct ServiceCase {
  const char* what;
  Service run;
};

const ServiceCase kServices[] = {
    {"open to read",
     [](const std::string& n) { return DosFile::TryOpen(n, OpenMode::kRead).error(); }},
    {"open to update",
     [](const std::string& n) { return DosFile::TryOpen(n, OpenMode::kReadWrite).error(); }},
    {"open to write",
     [](const std::string& n) { return DosFile::TryOpen(n, OpenMode::kWrite).error(); }},
    {"create",
     [](const std::string& n) {
       auto file = DosFile::TryCreate(n);
       if (file) file->WriteAll(std::vector<std::uint8_t>{'x'});
       return file.error();
     }},
    {"replace",
     [](const std::string& n) {
       auto file = PendingFile::TryCreate(n);
       if (!file) return file.error();
       return Raised([&] {
         file->File().WriteAll(std::vector<std::uint8_t>{'x'});
         file->Commit();
       });
     }},
    {"make a folder in it",
     [](const std::string& n) { return MakeDirectory(n + "\\NEW").error(); }},
    {"find in it",
     [](const std::string& n) {
       DosFind find;
       return find.First(n + "\\*.*", attr::kAnyFile).error();
     }},
    {"erase in it", [](const std::string& n) { return EraseFile(n + "\\SECRET").error(); }},
    {"rename into it",
     [](const std::string& n) {
       WriteFileBytes(DosNames::Current().ToHost("BOARD\\MINE.DAT"), "mine");
       return RenameFile("BOARD\\MINE.DAT", n + "\\MINE.DAT").error();
     }},
    {"move into it",
     [](const std::string& n) {
       WriteFileBytes(DosNames::Current().ToHost("BOARD\\MINE.DAT"), "mine");
       // A move that cannot rename copies, through a file it replaces.
       if (MoveByRename(ExamineMove("BOARD\\MINE.DAT", n + "\\MINE.DAT"))) return 0;
       return PendingFile::TryCreate(n + "\\MINE.DAT").error();
     }},
};

// A link another user planted, at a name or on the way to a folder, is never followed:
// every service is error 5, the report's host line names the link, and nothing outside
// the board changes.
TEST_F(LinkRuleTest, PlantedLinksAreRefusedWithError5) {
  Link("USERS.DAT", elsewhere_ / "SECRET", kStranger);
  Link("DATA", elsewhere_, kStranger);
  // Relative, and a link on the way to another link.
  Link("REL", "../ELSEWHERE", kStranger);
  fs::create_directory(board_ / "OWN");
  Link("OWN/HOP", drive_.Drive() / "BOARD" / "REL", 0);

  const char* fileNames[] = {"BOARD\\USERS.DAT", "board\\users.dat"};
  testsupport::ForEachNamedCase(kServices, [&](const ServiceCase& service) {
    const bool onFolder = std::string(service.what).find(" it") != std::string::npos;
    if (onFolder) {
      for (const char* folder : {"BOARD\\DATA", "BOARD\\REL", "BOARD\\OWN\\HOP", "board\\data"}) {
        EXPECT_EQ(service.run(folder), dos_error::kAccessDenied) << folder;
      }
    } else {
      for (const char* name : fileNames) {
        EXPECT_EQ(service.run(name), dos_error::kAccessDenied) << name;
      }
      EXPECT_EQ(service.run("BOARD\\DATA\\SECRET"), dos_error::kAccessDenied);
    }
    ExpectElsewhereUntouched();
  });
  EXPECT_TRUE(fs::is_symlink(board_ / "USERS.DAT"));
  EXPECT_TRUE(fs::is_symlink(board_ / "DATA"));

  const std::string note = DosNames::Current().DescribeHostPath("BOARD\\DATA\\SECRET");
  EXPECT_NE(note.find("symbolic link " + (board_ / "DATA").string() + " belongs to user 65534"),
            std::string::npos)
      << note;
  const std::string atName = DosNames::Current().DescribeHostPath("BOARD\\USERS.DAT");
  EXPECT_NE(atName.find("symbolic link " + (board_ / "USERS.DAT").string()), std::string::npos)
      << atName;
  EXPECT_EQ(DosNames::Current().DescribeHostPath("BOARD\\OTHER.DAT").find("symbolic link"),
            std::string::npos);
}

// A listing shows a refused link as a file, so that opening it names it; it never shows
// what the link leads to.
TEST_F(LinkRuleTest, FindListsARefusedLinkAsAnEmptyFile) {
  Link("GREET.ANS", elsewhere_ / "SECRET", kStranger);
  DosFind find;
  ASSERT_TRUE(find.First("BOARD\\*.ANS", attr::kAnyFile));
  EXPECT_EQ(find.Found().name, "GREET.ANS");
  EXPECT_EQ(find.Found().size, 0u);
}

// Links of this user (the sysop's data folder on another disk), of root and of the
// board's owner are followed: through them files are opened, made and replaced where
// they lead, and the link stays a link.
TEST_F(LinkRuleTest, LinksOfThisUserRootOrTheBoardsOwnerAreFollowed) {
  const uid_t self = ::geteuid();
  for (const uid_t owner : {self, uid_t{0}, kFolderOwner}) {
    SCOPED_TRACE(owner);
    ForgetBoardHome();
    fs::remove_all(elsewhere_);
    fs::create_directories(elsewhere_);
    WriteFileBytes(elsewhere_ / "SECRET", "old");
    for (const char* name : {"DATA", "USERS.DAT"}) fs::remove(board_ / name);
    Link("DATA", elsewhere_, owner);
    Link("USERS.DAT", elsewhere_ / "SECRET", owner);
    if (owner == kFolderOwner) {
      // Its board: the files it leads to are the owner's, written with its rights.
      const fs::path home = drive_.Drive() / "HOME";
      fs::create_directories(home);
      Own(home, kFolderOwner);
      Own(elsewhere_, kFolderOwner);
      Own(elsewhere_ / "SECRET", kFolderOwner);
      TakeBoardHome(home);
    }

    {
      auto file = DosFile::Open("BOARD\\users.dat", OpenMode::kRead);
      std::uint8_t bytes[3];
      file.ReadExact(bytes);
      EXPECT_EQ(std::string(bytes, bytes + 3), "old");
    }
    {
      auto pending = PendingFile::TryCreate("BOARD\\USERS.DAT");
      ASSERT_TRUE(pending);
      pending->File().WriteAll(std::vector<std::uint8_t>{'n', 'e', 'w'});
      pending->Commit();
    }
    EXPECT_EQ(ReadFileBytes(elsewhere_ / "SECRET"), "new");
    EXPECT_TRUE(fs::is_symlink(board_ / "USERS.DAT"));
    DosFile::Create("BOARD\\DATA\\MADE.DAT").WriteAll(std::vector<std::uint8_t>{'m'});
    EXPECT_EQ(ReadFileBytes(elsewhere_ / "MADE.DAT"), "m");
    EXPECT_EQ(MakeDirectory("BOARD\\DATA\\SUB").error(), 0);
    EXPECT_TRUE(fs::is_directory(elsewhere_ / "SUB"));
    DosFind find;
    EXPECT_TRUE(find.First("BOARD\\DATA\\*.DAT", attr::kAnyFile));
    EXPECT_TRUE(SameFile("BOARD\\USERS.DAT", "BOARD\\DATA\\SECRET"));
    EXPECT_EQ(EraseFile("BOARD\\DATA\\MADE.DAT").error(), 0);
    EXPECT_FALSE(fs::exists(elsewhere_ / "MADE.DAT"));
  }
}

// A link at a name the program erases or renames is that name: the link goes, never
// the file it leads to.
TEST_F(LinkRuleTest, EraseAndRenameTakeALinkItself) {
  Link("OLD.DAT", elsewhere_ / "SECRET", kStranger);
  EXPECT_EQ(RenameFile("BOARD\\OLD.DAT", "BOARD\\NEW.DAT").error(), 0);
  EXPECT_TRUE(fs::is_symlink(board_ / "NEW.DAT"));
  EXPECT_EQ(EraseFile("BOARD\\NEW.DAT").error(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(board_ / "NEW.DAT")));
  ExpectElsewhereUntouched();
}

// No file is emptied before the check: a create that finds a planted link cuts
// nothing, and a link loop ends in an error, not a hang.
TEST_F(LinkRuleTest, LinkLoopsEndAndNothingIsCutBeforeTheCheck) {
  Link("LOOP", board_ / "LOOP", 0);
  const auto opened = DosFile::TryOpen("BOARD\\LOOP", OpenMode::kRead);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.error(), dos_error::kPathNotFound);
  Link("CUT.DAT", elsewhere_ / "SECRET", kStranger);
  const auto created = DosFile::TryCreate("BOARD\\CUT.DAT");
  EXPECT_FALSE(created);
  EXPECT_EQ(created.error(), dos_error::kAccessDenied);
  ExpectElsewhereUntouched();
}

// A folder on the way that a user the board does not trust could change (its owner, or
// one who may write it) is refused before anything in it is looked at: every service
// is error 5, the host line names the folder, its owner and mode and the command that
// makes it right, and nothing in it changes.
TEST_F(LinkRuleTest, FoldersOthersCouldChangeAreRefusedWithError5) {
  // Each case: a folder with its owner and mode, and what the host line says of it.
  const testsupport::TestCase<std::tuple<std::string, uid_t, mode_t>, const char*> cases[] = {
      {{"THEIRS", kStranger, 0755}, "belongs to user 65534"},
      {{"OPEN", 0, 0777}, "may be written by every user of the host"},
      {{"SHARED", 0, 0775}, "may be written by group 65534"},
  };
  testsupport::ForEachCase(cases, [&](const auto& in, const char* says) {
    const auto& [name, owner, mode] = in;
    const fs::path folder = drive_.Drive() / name;
    fs::create_directories(folder / "DATA");
    WriteFileBytes(folder / "USERS.DAT", "theirs");
    WriteFileBytes(folder / "DATA" / "SECRET", "theirs");
    ASSERT_EQ(::lchown(folder.c_str(), owner, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    const auto before = morvane::testsupport::SnapshotTree(folder);
    const std::string dos = name;
    testsupport::ForEachNamedCase(kServices, [&](const ServiceCase& service) {
      const std::string what = service.what;
      if (what.find("into it") != std::string::npos) return;  // they write BOARD's file
      const bool onFolder = what.find(" it") != std::string::npos;
      EXPECT_EQ(service.run(onFolder ? dos + "\\DATA" : dos + "\\USERS.DAT"),
                dos_error::kAccessDenied);
    });
    EXPECT_TRUE(morvane::testsupport::SnapshotTree(folder) == before);
    const std::string note = DosNames::Current().DescribeHostPath(dos + "\\USERS.DAT");
    EXPECT_NE(note.find("The folder " + folder.string()), std::string::npos) << note;
    EXPECT_NE(note.find(says), std::string::npos) << note;
    EXPECT_NE(
        note.find(owner == 0 ? (mode == 0777 ? "`chmod o-w " : "`chmod g-w ") : "`chown root "),
        std::string::npos)
        << note;
  });
}

// A home its own group may write makes that group's members trusted, as its owner is:
// their folders and links are used, and a folder that group may write is no refusal.
TEST_F(LinkRuleTest, AHomeWritableByItsGroupTrustsThatGroup) {
  const fs::path home = drive_.Drive() / "HOME";
  fs::create_directories(home / "DATA");
  WriteFileBytes(home / "DATA" / "USERS.DAT", "the board's");
  ASSERT_EQ(::chown(home.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod((home / "DATA").c_str(), 0775), 0);
  ASSERT_EQ(::chown((home / "DATA").c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  TakeBoardHome(home);
  EXPECT_FALSE(DosFile::TryOpen("HOME\\DATA\\USERS.DAT", OpenMode::kRead)) << "group not trusted";
  ASSERT_EQ(::chmod(home.c_str(), 0775), 0);
  TakeBoardHome(home);
  EXPECT_TRUE(DosFile::TryOpen("HOME\\DATA\\USERS.DAT", OpenMode::kRead));
}

TEST(LinkRule, FollowsOnlyTrustedOwners) {
  ForgetBoardHome();
  EXPECT_TRUE(MayFollowLink(::geteuid()));
  EXPECT_TRUE(MayFollowLink(0));
  if (::geteuid() != kStranger) {
    EXPECT_FALSE(MayFollowLink(kStranger));
  }
}

}  // namespace
}  // namespace morvane::host
