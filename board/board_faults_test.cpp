// The faults morvane once had, each through the real program on a fresh board: what load
// refuses because the programs could not open it, honest output, texts shown safely,
// check's findings, and load's file replaced whole however the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/board_file.h"
#include "board/check.h"
#include "board/file_kinds.h"
#include "board/record_json.h"
#include "board/test_installed_board.h"
#include "host/dos_path.h"
#include "host/failure.h"
#include "host/system_calls.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::board {
namespace {

// Nothing but the board's own files: no temporary file of a load left anywhere below.
void ExpectNoTemporaryFiles(const fs::path& root) {
  for (const fs::path& file : FilesBelow(root)) {
    const std::string name = file.filename().string();
    EXPECT_FALSE(name.starts_with(".")) << file;
    EXPECT_EQ(name.find(".part"), std::string::npos) << file;
  }
}

Json DocumentOfFile(const fs::path& file, const fs::path& cwd) {
  const auto show = Morvane({"show", "--json", file.string()}, cwd);
  EXPECT_EQ(show.exitCode, 0) << show.err;
  return Json::parse(show.out);
}

std::string ZeroDocument(std::string_view kind, std::size_t records) {
  const FileKind& k = *FindKind(kind);
  return DocumentText(k, "FILE", Bytes(records * k.layout->size, 0));
}

// A folder whose listing fails is no folder without files: check ends with the
// listing's error rather than report as missing what it could not look for.
TEST_F(FreshBoard, CheckStopsAtAListingThatFails) {
  host::DriveMap drives;
  drives.Map('C', drive_.Path());
  std::vector<Finding> findings;
  const auto sink = [&](const Finding& f) { findings.push_back(f); };
  ASSERT_EQ(CheckBoard(Home(), drives, sink), 0u);
  host::SystemCallOverride seam;
  seam.Calls().readdir = [](DIR*) -> dirent* {
    errno = EIO;
    return nullptr;
  };
  host::DosNames::Current().ForgetAll();
  EXPECT_THROW(CheckBoard(Home(), drives, sink), host::RunTimeError);
  EXPECT_TRUE(findings.empty()) << FindingLine(findings.front());
}

// Each document the programs could not open, refused with every reason and the file
// left as it was.
TEST_F(FreshBoard, LoadRefusesWhatTheProgramsCannotOpen) {
  struct Case {
    std::string what;
    fs::path target;
    // The document: the target's own, changed; or text of its own when given.
    std::function<void(Json&)> change;
    std::string text;
    std::vector<std::string> messages;
  };
  const auto records = [](std::function<void(Json&)> f) { return f; };
  const Case cases[] = {
      {"MORVANE.DAT with no record",
       Home() / "MORVANE.DAT",
       records([](Json& d) { d["records"] = Json::array(); }),
       "",
       {"a main configuration file holds exactly one record, not 0"}},
      {"MORVANE.DAT doubled",
       Home() / "MORVANE.DAT",
       records([](Json& d) { d["records"].push_back(d["records"][0]); }),
       "",
       {"holds exactly one record, not 2"}},
      {"STRING.DAT with no record",
       Data("STRING.DAT"),
       records([](Json& d) { d["records"] = Json::array(); }),
       "",
       {"a string table file holds at least one record"}},
      {"USERS.DAT without record 0",
       Data("USERS.DAT"),
       records([](Json& d) { d["records"] = Json::array(); }),
       "",
       {"a user file holds at least the reserved record 0"}},
      {"a second CONFNAME.DAT record",
       Data("CONFNAME.DAT"),
       records([](Json& d) { d["records"].push_back(d["records"][0]); }),
       "",
       {"holds exactly one record, not 2"}},
      {"a partial record in the user file",
       Data("USERS.DAT"),
       records([](Json& d) { d["partial"] = "00"; }),
       "",
       {"1 bytes of a partial record"}},
      {"a lower-case password",
       Data("USERS.DAT"),
       records([](Json& d) { d["records"][1]["Password"] = "trelm"; }),
       "",
       {"record 1, line 102, field Password: the board compares passwords in upper case"}},
      {"lower-case passwords in the main configuration",
       Home() / "MORVANE.DAT",
       records([](Json& d) {
         d["records"][0]["SysopPassword"] = "trelm";
         d["records"][0]["Password878"] = "Quarn";
         d["records"][0]["SystemPassword"] = "vossk";
       }),
       "",
       {"field SysopPassword: the board compares passwords in upper case",
        "field Password878: the board compares passwords in upper case",
        "field SystemPassword: the board compares passwords in upper case"}},
      {"every bad value at once",
       Data("MBOARDS.DAT"),
       records([](Json& d) {
         d["records"][0]["Conference"] = "a";
         d["records"][1]["BaseType"] = "X";
         d["records"][2]["MessageColours"] = Json::array({16, 0, 0, 0});
         d["records"][3]["BoardName"] = std::string(41, 'N');
       }),
       "",
       {"record 0, line 9, field Conference: \"a\" is no conference letter",
        "record 1, line 47, field BaseType: \"X\" is no storage type",
        "record 2, line 72, field MessageColours: colour 16 (entry 0) is out of range: 0 to 15",
        "record 3, line 76, field BoardName: a text of 41 characters is over the capacity of 40"}},
      {"a choice of five out of range",
       Data("MBOARDS.DAT"),
       records([](Json& d) { d["records"][1]["Value399"] = 5; }),
       "",
       {"record 1, line 42, field Value399: 5 is out of range: 0 to 4"}},
      {"a file board's conference that is no letter",
       Data("FBOARDS.DAT"),
       records([](Json& d) { d["records"][0]["Conference"] = "a"; }),
       "",
       {"field Conference: \"a\" is no conference letter"}},
      {"a Renegade user file over the board's",
       Data("USERS.DAT"),
       nullptr,
       ZeroDocument("renegade-users", 2),
       {"USERS.DAT holds user records (kind users, by its name and size), the document is of "
        "kind renegade-users; give --as renegade-users to replace it all the same"}},
      {"a Renegade index over the board's",
       Data("USERS.IDX"),
       nullptr,
       ZeroDocument("renegade-user-index", 2),
       {"the document is of kind renegade-user-index"}},
      {"Renegade network settings over the board's",
       Data("NETWORK.DAT"),
       nullptr,
       ZeroDocument("renegade-network", 1),
       {"the document is of kind renegade-network"}},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    const std::string before = ReadFileBytes(c.target);
    std::string text = c.text;
    if (c.change) {
      Json document = DocumentOfFile(c.target, scratch_.Path());
      c.change(document);
      text = PrettyJson(document);
    }
    WriteFileBytes(scratch_ / "bad.json", text);
    const auto load =
        Morvane({"load", (scratch_ / "bad.json").string(), c.target.string()}, scratch_.Path());
    EXPECT_EQ(load.exitCode, 1) << load.err;
    for (const std::string& message : c.messages) {
      EXPECT_NE(load.err.find(message), std::string::npos) << message << "\n  got: " << load.err;
    }
    EXPECT_NE(load.err.find("nothing was written"), std::string::npos) << load.err;
    EXPECT_EQ(load.out, "");
    EXPECT_TRUE(ReadFileBytes(c.target) == before);
  });
  ExpectNoTemporaryFiles(Home());
}

// A key given twice, at any depth, is refused: the last one would silently win.
TEST_F(FreshBoard, LoadRefusesARepeatedKey) {
  const fs::path users = Data("USERS.DAT");
  const std::string before = ReadFileBytes(users);
  const std::string document = PrettyJson(DocumentOfFile(users, scratch_.Path()));
  // Each case: a text of the document and what replaces it; a part of standard error.
  const testsupport::TestCase<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"\"UserName\": \"SYSOP\"", "\"UserName\": \"SYSOP\", \"UserName\": \"EVIL\""},
       "the key \"UserName\" is given twice"},
      {{"\"kind\": \"users\"", "\"kind\": \"users\", \"kind\": \"users\""},
       "the key \"kind\" is given twice"},
  };
  testsupport::ForEachCase(cases, [&](const auto& change, const std::string& message) {
    const auto& [from, to] = change;
    std::string text = document;
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    WriteFileBytes(scratch_ / "twice.json", text);
    const auto load =
        Morvane({"load", (scratch_ / "twice.json").string(), users.string()}, scratch_.Path());
    EXPECT_EQ(load.exitCode, 1);
    EXPECT_NE(load.err.find(message), std::string::npos) << load.err;
    EXPECT_TRUE(ReadFileBytes(users) == before);
  });
}

// A deleted file comes back from its kept document; a missing folder is said plainly;
// --as writes a document of another kind over a file on purpose.
TEST_F(FreshBoard, LoadRestoresAMissingFileAndForcesAKindOnRequest) {
  const fs::path boards = Data("FBOARDS.DAT");
  const std::string before = ReadFileBytes(boards);
  WriteFileBytes(scratch_ / "kept.json", PrettyJson(DocumentOfFile(boards, scratch_.Path())));
  fs::remove(boards);
  const auto restore =
      Morvane({"load", (scratch_ / "kept.json").string(), boards.string()}, scratch_.Path());
  EXPECT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_NE(restore.out.find("bytes written (a new file)"), std::string::npos) << restore.out;
  EXPECT_TRUE(ReadFileBytes(boards) == before);

  const auto noFolder = Morvane(
      {"load", (scratch_ / "kept.json").string(), (Home() / "GONE" / "FBOARDS.DAT").string()},
      scratch_.Path());
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_NE(noFolder.err.find("FBOARDS.DAT: its folder does not exist"), std::string::npos)
      << noFolder.err;
  EXPECT_FALSE(fs::exists(Home() / "GONE"));

  WriteFileBytes(scratch_ / "renegade.json", ZeroDocument("renegade-users", 1));
  const fs::path users = Data("USERS.DAT");
  const auto wrong =
      Morvane({"load", "--as", "users", (scratch_ / "renegade.json").string(), users.string()},
              scratch_.Path());
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("--as names kind users, the document is of kind renegade-users"),
            std::string::npos)
      << wrong.err;
  const auto forced = Morvane(
      {"load", "--as", "renegade-users", (scratch_ / "renegade.json").string(), users.string()},
      scratch_.Path());
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(fs::file_size(users), FindKind("renegade-users")->layout->size);
}

// Every output mode to a full disk: exit 1 and a message, never success.
TEST_F(FreshBoard, EveryOutputModeFailsOnAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A finding for plain check to print.
  fs::remove(Home() / "MENUS" / "LOGON.MNU");
  const std::string users = Data("USERS.DAT").string();
  WriteFileBytes(scratch_ / "users.json", PrettyJson(DocumentOfFile(users, scratch_.Path())));
  const std::vector<std::vector<std::string>> modes = {
      {"show", users},
      {"show", "--json", users},
      {"show", "--json", users, Data("USERS.IDX").string()},
      {"show", "--json", "--record", "1", users},
      {"show", "--field", "UserName", users},
      {"show", "--table", users},
      {"check", Home().string()},
      {"check", "--json", Home().string()},
      {"load", (scratch_ / "users.json").string(), users},
      {"user", "--board", Home().string(), "list"},
      {"user", "--board", Home().string(), "list", "--csv"},
      {"user", "--board", Home().string(), "show", "#1"},
      {"user", "--board", Home().string(), "show", "#1", "--json"},
      {"--help"},
      {"show", "--help"},
      {"--version"},
  };
  for (const auto& args : modes) {
    RunOptions options;
    options.args = args;
    options.cwd = scratch_.Path();
    options.env = DriveC();
    options.outputFile = "/dev/full";
    const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(args) << run.err;
    EXPECT_NE(run.err.find("write standard output"), std::string::npos)
        << ::testing::PrintToString(args) << run.err;
  }
}

// A name with a PC letter and one with a terminal escape sequence: UTF-8 on every
// output, the escape never raw, and check --json a document.
TEST_F(FreshBoard, OddNamesAreShownSafelyEverywhere) {
  const fs::path users = Data("USERS.DAT");
  const fs::path index = Data("USERS.IDX");
  Json document = DocumentOfFile(users, scratch_.Path());
  Json account = document["records"][1];
  account["UserName"] = "\u00c7A\u00c9\u001b[31mRED";  // CP437 128 and 144, then ESC [31m
  document["records"].push_back(account);
  document["records"].push_back(account);  // the same name twice: check names it
  WriteFileBytes(scratch_ / "odd.json", PrettyJson(document));
  ASSERT_EQ(
      Morvane({"load", (scratch_ / "odd.json").string(), users.string()}, scratch_.Path()).exitCode,
      0);
  const std::string bytes = ReadFileBytes(users);
  EXPECT_EQ(bytes.substr(2 * 1886, 5), std::string("\x0B\x80"
                                                   "A\x90\x1B",
                                                   5));

  const std::string shown = "\u00c7A\u00c9\\x1B[31mRED";
  const auto table = Morvane({"show", "--table", users.string()}, scratch_.Path());
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find("2      " + shown), std::string::npos) << table.out;
  const auto text = Morvane({"show", "--field", "UserName", users.string()}, scratch_.Path());
  EXPECT_NE(text.out.find("\"" + shown + "\""), std::string::npos) << text.out;
  const auto check = Morvane({"check", Home().string()}, scratch_.Path(), DriveC());
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("USERS.DAT record 3, field UserName: the account (" + shown +
                           ") has the name of record 2"),
            std::string::npos)
      << check.out;
  const auto json = Morvane({"check", "--json", Home().string()}, scratch_.Path(), DriveC());
  EXPECT_EQ(json.exitCode, 1) << json.err;
  const Json findings = Json::parse(json.out)["findings"];
  bool named = false;
  for (const Json& f : findings) {
    named = named || f["problem"].get<std::string>().find(shown) != std::string::npos;
  }
  EXPECT_TRUE(named) << json.out;
  for (const auto* run : {&table, &text, &check, &json}) {
    EXPECT_EQ(run->out.find('\x1b'), std::string::npos) << run->out;
  }
  (void)index;
}

// One record, or one field of each record, costs only the bytes shown: every read of
// the file counted as show's views of a 3,000-account user file run.
TEST(ShowReads, OnlyTheRecordOrFieldsItPrints) {
  constexpr std::size_t kUser = 1886;
  constexpr std::uint64_t kAccounts = 3000;
  ScratchDir dir;
  const fs::path users = dir / "USERS.DAT";
  std::string bytes(kUser * kAccounts, '\0');
  for (std::uint64_t k = 0; k < kAccounts; ++k) {
    const std::string name = "U" + std::to_string(k);
    bytes[k * kUser] = static_cast<char>(name.size());  // UserName: length, then text
    bytes.replace(k * kUser + 1, name.size(), name);
    bytes.replace(k * kUser + 503, 5, std::string("\x04MAIN", 5));  // StartMenu
  }
  WriteFileBytes(users, bytes);
  struct Case {
    std::string what;
    std::optional<std::uint64_t> record;
    std::string field;  // none when empty
    bool json;
    std::uint64_t bytesRead;  // from the layout: UserName 37 bytes at 0, StartMenu 9 at 503
    std::string shown;
  };
  const Case cases[] = {
      {"--record 2500", 2500, "", false, kUser, "\"U2500\""},
      {"--json --record 2500", 2500, "", true, kUser, "\"UserName\": \"U2500\""},
      {"--record 7 --field StartMenu", 7, "StartMenu", false, 9, "\"MAIN\""},
      {"--field UserName", std::nullopt, "UserName", false, 37 * kAccounts, "\"U2999\""},
      {"--json --field UserName", std::nullopt, "UserName", true, 37 * kAccounts,
       "\"UserName\": \"U2999\""},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    std::uint64_t read = 0;
    host::SystemCallOverride seam;
    const auto hostRead = host::SystemCalls::Host().pread;
    seam.Calls().pread = [&](int fd, void* to, size_t count, off_t offset) {
      const ssize_t n = hostRead(fd, to, count, offset);
      if (n > 0) read += static_cast<std::uint64_t>(n);
      return n;
    };
    host::DosFile file = OpenForReading(users.string());
    const FileKind& kind = *KindOfFile("USERS.DAT", file.Size(), nullptr);
    RecordReader records(file, kind.layout->size);
    Selection selection;
    selection.record = c.record;
    if (!c.field.empty()) selection.field = c.field;
    StringOutput out;
    if (c.json) {
      WriteShowView(out.out, kind, "USERS.DAT", records, selection);
    } else {
      WriteShowText(out.out, kind, "USERS.DAT", records, selection);
    }
    const std::string text = out.Take();
    EXPECT_NE(text.find(c.shown), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(read, c.bytesRead);
  });
}

// show of several files: each one it cannot show is noted on standard error, the others
// are shown, and the run ends with 1; a table never passes 80 columns.
TEST_F(FreshBoard, ShowOfManyFilesNotesTheUnknownAndFitsTheTable) {
  WriteFileBytes(scratch_ / "NOTES.TXT", "hello");
  const auto run = Morvane({"show", "--table", (scratch_ / "NOTES.TXT").string(),
                            Data("USERS.DAT").string(), (scratch_ / "NONE.DAT").string()},
                           scratch_.Path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("NOTES.TXT: no board file is named so"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("NONE.DAT"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("SYSOP"), std::string::npos) << run.out;

  const auto json = Morvane({"show", "--json", (scratch_ / "NOTES.TXT").string(),
                             Data("USERS.IDX").string(), Data("MBOARDS.DAT").string()},
                            scratch_.Path());
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(Json::parse(json.out).size(), 2u);

  Json document = DocumentOfFile(Data("USERS.DAT"), scratch_.Path());
  Json account = document["records"][1];
  account["UserName"] = std::string(36, 'W');
  account["ARFlags"] = "@ACEGIKMOQSUWY[]_";  // no runs: 17 letters
  account["AFFlags"] = "@ABDEGHJKMNPQSTVWYZ\\]_";
  document["records"].push_back(account);
  WriteFileBytes(scratch_ / "wide.json", PrettyJson(document));
  ASSERT_EQ(Morvane({"load", (scratch_ / "wide.json").string(), Data("USERS.DAT").string()},
                    scratch_.Path())
                .exitCode,
            0);
  const auto table = Morvane({"show", "--table", Data("USERS.DAT").string()}, scratch_.Path());
  EXPECT_EQ(table.exitCode, 0) << table.err;
  std::size_t start = 0;
  for (std::size_t nl; (nl = table.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = table.out.substr(start, nl - start);
    std::size_t columns = 0;
    for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
  EXPECT_NE(table.out.find("2      WWWWWWWWWWWWWWWWW\u2026 @ACEGIKMOQSUWY[]_      "
                           "@-BDEGHJKMNPQSTVWYZ\\]_ LOGON"),
            std::string::npos)
      << table.out;
}

// check's findings that need a board of their own: a start menu without its file, and
// a user file past what the index can number.
TEST_F(FreshBoard, CheckFindsMissingMenusAndAUserFilePastTheIndex) {
  fs::remove(Home() / "MENUS" / "LOGON.MNU");
  const auto menu = Check(DriveC());
  EXPECT_EQ(menu.exitCode, 1);
  EXPECT_EQ(menu.out,
            "USERS.DAT record 1, field StartMenu: the account (SYSOP) starts in "
            "\"LOGON\", but the menu folder " +
                (Home() / "MENUS").string() +
                " holds no LOGON.MNU; put that menu file in the menu folder, or give "
                "the account a menu that is there\n");
  WriteFileBytes(Home() / "MENUS" / "logon.mnu", "menu\r\n");
  // A string table may hold more records than the one the board reads.
  const std::string strings = ReadFileBytes(Data("STRING.DAT"));
  WriteFileBytes(Data("STRING.DAT"), strings + strings);
  const auto clean = Check(DriveC());
  EXPECT_EQ(clean.exitCode, 0) << clean.out;

  // 32,770 records: accounts 1 to 32,769, each with a name of its own, and an index
  // whose 16-bit numbers wrap past 32,767.
  const std::string users = ReadFileBytes(Data("USERS.DAT"));
  const std::string index = ReadFileBytes(Data("USERS.IDX"));
  constexpr std::size_t kUser = 1886;
  constexpr std::size_t kEntry = 226;
  const std::string account = users.substr(kUser, kUser);
  const std::string entry = index.substr(kEntry, kEntry);
  std::string manyUsers = users.substr(0, kUser);
  std::string manyIndex = index.substr(0, kEntry);
  for (std::uint32_t k = 1; k <= 32769; ++k) {
    const std::string name = "U" + std::to_string(k);
    std::string a = account;
    a[0] = static_cast<char>(name.size());
    a.replace(1, name.size(), name);
    manyUsers += a;
    std::string e = entry;
    e.replace(0, 1 + name.size(), a.substr(0, 1 + name.size()));
    e[37] = static_cast<char>(k & 0xFF);
    e[38] = static_cast<char>((k >> 8) & 0xFF);
    manyIndex += e;
  }
  WriteFileBytes(Data("USERS.DAT"), manyUsers);
  WriteFileBytes(Data("USERS.IDX"), manyIndex);
  const auto many = Check(DriveC());
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_EQ(many.out,
            "USERS.DAT: holds 32770 records; the index numbers accounts with 16 bits, so records "
            "32768 to 32769 cannot be reached through it; keep at most 32767 accounts (records 1 "
            "to 32767)\n");

  // A finding for every account, written as each is found: one whole document of them.
  fs::remove(Home() / "MENUS" / "logon.mnu");
  const auto json = Morvane({"check", "--json", Home().string()}, scratch_.Path(), DriveC());
  EXPECT_EQ(json.exitCode, 1) << json.err;
  const Json findings = Json::parse(json.out)["findings"];
  ASSERT_EQ(findings.size(), 1u + 32769u);
  EXPECT_EQ(findings[1]["record"], 1);
  EXPECT_EQ(findings[32769]["record"], 32769);
  EXPECT_EQ(findings[32769]["field"], "StartMenu");
}

// What SETUP stores, check takes; what check refuses, SETUP refuses: both hold stored
// paths to the host's one set of rules. Each answer goes to SETUP's archive question;
// a refused one is then stored by load, for check to judge.
TEST_F(FreshBoard, SetupAndCheckAgreeOnStoredPaths) {
  // Each case: the answer; whether SETUP stores it.
  const testsupport::TestCase<std::string, bool> cases[] = {
      {"arcs", true},       {"c:\\bbs\\tools", true},   {"\\bbs\\arc.x", true},
      {"..\\keep", true},   {"abcdefgh.abc", true},     {"c:\\bbs\\ar$c", true},
      {"ar*cs", false},     {"ar cs", false},           {"c:\\bbs\\longnames", false},
      {"a.b.c", false},     {".arcs", false},           {"c:\\bbs\\aux", false},
      {"nul\\arcs", false}, {"c:\\bbs\\\\arcs", false}, {"ar+cs", false},
      {"bbs.arcs", false},  {"ar;cs", false},
  };
  const fs::path pristine = scratch_ / "pristine";
  fs::copy(Home(), pristine, fs::copy_options::recursive);
  testsupport::ForEachCase(cases, [&](const std::string& answer, bool stored) {
    fs::remove_all(drive_.Path());
    fs::create_directories(Home());
    fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "strcomp/sample/MORVSTR.CTL",
                  Home() / "MORVSTR.CTL");
    WriteFileBytes(Home() / "LOGON.MNU", "menu\r\n");
    RunOptions options;
    options.input = "\n\nY\n\n" + answer + "\nmended\n\n\n\n";
    options.cwd = Home();
    options.env = DriveC();
    const auto setup = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    options.input.clear();
    ASSERT_EQ(morvane::testsupport::RunBuiltProgram(MVSTR_EXE, options).exitCode, 0);
    const bool refusedBySetup = setup.out.find(" Refused: ") != std::string::npos;
    EXPECT_EQ(refusedBySetup, !stored) << setup.out;
    Json config = DocumentOfFile(Home() / "MORVANE.DAT", scratch_.Path());
    const std::string arcsPath = config["records"][0]["ArcsPath"].get<std::string>();
    if (stored) {
      // SETUP stored the answer (upper case, with its backslash): check has nothing to say.
      EXPECT_NE(arcsPath, "MENDED\\");
      const auto check = Check(DriveC());
      EXPECT_EQ(check.exitCode, 0) << check.out;
      return;
    }
    // Stored anyway, check refuses it as no DOS path.
    std::string upper = answer;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    config["records"][0]["ArcsPath"] = upper + "\\";
    WriteFileBytes(scratch_ / "config.json", PrettyJson(config));
    ASSERT_EQ(
        Morvane({"load", (scratch_ / "config.json").string(), (Home() / "MORVANE.DAT").string()},
                scratch_.Path())
            .exitCode,
        0);
    const auto check = Check(DriveC());
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("MORVANE.DAT field ArcsPath: \"" + upper + "\\\" is no DOS path"),
              std::string::npos)
        << check.out;
  });
}

// A user file of 2,000 accounts, the document that replaces it, and what each holds.
struct LoadBoard {
  fs::path users;
  std::string before;
  std::string after;
};

LoadBoard MakeLoadBoardBytes(const std::string& account) {
  LoadBoard b;
  std::string bytes(1886, '\0');
  for (int k = 1; k <= 2000; ++k) bytes += account;
  b.before = bytes;
  for (std::size_t k = 1; k <= 2000; ++k) bytes[k * 1886 + 522] = 7;  // SchemeConference
  b.after = bytes;
  return b;
}

LoadBoard MakeLoadBoard(const fs::path& dir, const std::string& account) {
  LoadBoard b = MakeLoadBoardBytes(account);
  b.users = dir / "USERS.DAT";
  WriteFileBytes(b.users, b.before);
  WriteFileBytes(dir / "new.json", DocumentText(*FindKind("users"), "USERS.DAT",
                                                Bytes(b.after.begin(), b.after.end())));
  return b;
}

// Each ending signal at random moments of a load, and a file-size limit: the file holds
// its old bytes or the new ones, never a part, and no temporary file is left.
TEST_F(FreshBoard, LoadIsWholeOrNothingUnderSignalsAndLimits) {
  const std::string account = ReadFileBytes(Data("USERS.DAT")).substr(1886, 1886);
  morvane::testsupport::RunAtRandomSignalMoments(
      MORVANE_EXE, 2000 * 1886,
      [&](const fs::path& dir) {
        MakeLoadBoard(dir, account);
        RunOptions options;
        options.args = {"load", (dir / "new.json").string(), (dir / "USERS.DAT").string()};
        options.cwd = dir;
        return options;
      },
      [&](const morvane::testsupport::SignalMomentRun& m, bool& midway) {
        const std::string now = ReadFileBytes(m.dir / "USERS.DAT");
        const LoadBoard expected = MakeLoadBoardBytes(account);
        if (m.run.exitCode == 0) {
          EXPECT_TRUE(now == expected.after);
        } else {
          // A signal can come after the new file is in place: then the new bytes stand,
          // else the old ones, whole.
          EXPECT_EQ(m.run.exitCode, 128 + m.signal) << m.run.err;
          EXPECT_TRUE(now == expected.before || now == expected.after);
          midway = midway || now == expected.before;
        }
        ExpectNoTemporaryFiles(m.dir);
      });

  ScratchDir dir;
  const LoadBoard b = MakeLoadBoard(dir.Path(), account);
  RunOptions options;
  options.args = {"load", (dir / "new.json").string(), b.users.string()};
  options.cwd = dir.Path();
  options.fileSizeLimit = 1 << 20;
  const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Runtime error 101 at write"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadFileBytes(b.users) == b.before);
  ExpectNoTemporaryFiles(dir.Path());
}

// Run as root, load leaves a file its owner's, with its group and mode, through the
// replace; another name of it (a hard link, as a backup made with hard links keeps)
// keeps the old bytes. A file of a user the board does not trust is refused, and
// stays as it was.
TEST_F(FreshBoard, LoadAsRootKeepsOwnerAndModeAndLeavesAHardLinkTheOldBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const fs::path users = Data("USERS.DAT");
  const fs::path link = Home() / "USERS.LNK";
  Json document = DocumentOfFile(users, scratch_.Path());
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "with a hard link" : "of one name");
    ASSERT_EQ(::chown(users.c_str(), 0, 5678), 0);
    ASSERT_EQ(::chmod(users.c_str(), 0640), 0);
    if (linked) fs::create_hard_link(users, link);
    const std::string before = ReadFileBytes(users);
    const std::string menu = linked ? "LINKED" : "MAIN";
    document["records"][1]["StartMenu"] = menu;
    WriteFileBytes(scratch_ / "edited.json", PrettyJson(document));
    const auto load =
        Morvane({"load", (scratch_ / "edited.json").string(), users.string()}, scratch_.Path());
    ASSERT_EQ(load.exitCode, 0) << load.err;
    struct stat st {};
    ASSERT_EQ(::stat(users.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 1u);
    // StartMenu: a length byte and 8 characters at 503 of record 1.
    EXPECT_EQ(ReadFileBytes(users).substr(1886 + 503, 1 + menu.size()),
              std::string(1, static_cast<char>(menu.size())) + menu);
    if (linked) {
      EXPECT_TRUE(ReadFileBytes(link) == before);
    }
    ExpectNoTemporaryFiles(Home());
  }
  ASSERT_EQ(::chown(users.c_str(), 1234, 5678), 0);
  const std::string before = ReadFileBytes(users);
  const auto load =
      Morvane({"load", (scratch_ / "edited.json").string(), users.string()}, scratch_.Path());
  EXPECT_EQ(load.exitCode, 1) << load.err;
  EXPECT_NE(load.err.find("Runtime error 5 at create"), std::string::npos) << load.err;
  EXPECT_NE(load.err.find("The file " + users.string() + " belongs to user 1234,"),
            std::string::npos)
      << load.err;
  EXPECT_TRUE(ReadFileBytes(users) == before);
  ExpectNoTemporaryFiles(Home());
}

}  // namespace
}  // namespace morvane::board
