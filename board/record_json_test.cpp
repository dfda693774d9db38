// Records to JSON and back: every byte survives for every kind of file, texts keep the
// bytes behind their length, and every value that does not fit is refused by name.
#include "board/record_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "board/board_file.h"
#include "board/fast_record.h"
#include "board/file_kinds.h"
#include "host/console/cp437.h"
#include "records/fields.h"
#include "records/string_table.h"
#include "records/user.h"
#include "testsupport/table_cases.h"

namespace morvane::board {
namespace {

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & 0xFFu);
  return bytes;
}

TEST(Cp437Text, EveryByteHasItsOwnCharacterAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = host::Cp437TextToUtf8(all);
  const auto back = host::Utf8TextToCp437(utf8);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
  std::set<std::string> glyphs;
  for (int b = 0; b < 256; ++b)
    glyphs.insert(host::Cp437TextToUtf8(std::string(1, static_cast<char>(b))));
  EXPECT_EQ(glyphs.size(), 256u);
  EXPECT_EQ(host::Cp437TextToUtf8("\x82t\xE9"), "\u00E9t\u0398");
  EXPECT_FALSE(host::Utf8TextToCp437("\u20AC").has_value());  // the euro sign is no PC character
  EXPECT_FALSE(host::Utf8TextToCp437("\xC3").has_value());    // a cut UTF-8 sequence
}

// Random bytes as records of every kind, with and without a partial last one, come
// back byte for byte.
TEST(DocumentRoundTrip, RandomRecordsOfEveryKind) {
  std::uint32_t seed = 1;
  for (const FileKind& kind : FileKinds()) {
    for (std::size_t round = 0; round < 3; ++round, ++seed) {
      // Files of one record too: a damaged or longer one comes back as it is.
      const std::size_t records = 1 + round % 2;
      const std::size_t partial = round == 0 ? 0 : seed % kind.layout->size;
      const Bytes bytes = RandomBytes(records * kind.layout->size + partial, seed);
      const Json document = DocumentOf(kind, "FILE", bytes);
      // Through text, as a sysop's editor would see it.
      const Json reread = Json::parse(PrettyJson(document));
      const FileKind* loaded = nullptr;
      EXPECT_EQ(BytesOfDocument(reread, &loaded), bytes) << kind.id << " seed " << seed;
      EXPECT_EQ(loaded, &kind);
    }
  }
}

// The document written a record at a time is the one made whole, alone and as an entry
// of a list of documents.
TEST(DocumentText, WrittenPieceByPieceAsMadeWhole) {
  std::uint32_t seed = 100;
  for (const FileKind& kind : FileKinds()) {
    for (std::size_t records : {0u, 1u, 3u}) {
      ++seed;
      const Bytes bytes = RandomBytes(records * kind.layout->size + seed % 7, seed);
      const Json document = DocumentOf(kind, "FILE.DAT", bytes);
      EXPECT_EQ(DocumentText(kind, "FILE.DAT", bytes) + "\n", PrettyJson(document))
          << kind.id << " " << records;
      EXPECT_EQ("[\n  " + DocumentText(kind, "FILE.DAT", bytes, 2) + "\n]\n",
                PrettyJson(Json::array({document})))
          << kind.id << " " << records;
    }
  }
}

std::string RefusalOf(const Json& document);

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string TextRefusal(const std::string& text) {
  try {
    BytesOfDocumentText(TextBytes(text));
  } catch (const UnfitInput& e) {
    return e.what();
  }
  return "";
}

// load reads the text a record at a time: the same bytes as from the whole document,
// whichever order the document's members come in.
TEST(DocumentText, ReadARecordAtATime) {
  std::uint32_t seed = 200;
  for (const FileKind& kind : FileKinds()) {
    ++seed;
    const Bytes bytes = RandomBytes(2 * kind.layout->size + seed % 5, seed);
    const Json document = DocumentOf(kind, "FILE", bytes);
    const FileKind* read = nullptr;
    EXPECT_EQ(BytesOfDocumentText(TextBytes(PrettyJson(document)), &read), bytes) << kind.id;
    EXPECT_EQ(read, &kind);
    Json kindLast = Json::object();
    kindLast["records"] = document["records"];
    if (document.contains("partial")) kindLast["partial"] = document["partial"];
    kindLast["kind"] = document["kind"];
    EXPECT_EQ(BytesOfDocumentText(TextBytes(kindLast.dump())), bytes) << kind.id;
  }
}

TEST(DocumentText, RefusalsNameTheRecordAndFieldAsForAWholeDocument) {
  const FileKind& users = *FindKind("users");
  Json document = DocumentOf(users, "USERS.DAT", Bytes(3 * users.layout->size, 0));
  document["records"][2]["ScreenWidth"] = 300;
  const std::string expected = "record 2, line 1, field ScreenWidth: 300 is out of range";
  EXPECT_NE(TextRefusal(document.dump()).find(expected), std::string::npos)
      << TextRefusal(document.dump());
  EXPECT_NE(RefusalOf(document).find(expected), std::string::npos);
  // Each case: a document's text; a part of its refusal.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"{\"kind\": \"users\", \"records\": [", "no JSON document: "},
      {"{\"kind\": \"users\", \"kind\": \"laston\", \"records\": []}",
       "the key \"kind\" is given twice"},
      // A repeated key in a record (the last one would win unseen) and deeper down.
      {"{\"kind\": \"users\", \"records\": [{\"UserName\": \"SYSOP\", \"UserName\": \"EVIL\"}]}",
       "record 0: the key \"UserName\" is given twice"},
      {"{\"kind\": \"main-config\", \"records\": [{\"Archivers\": [{\"Extension\": \"A\", "
       "\"Extension\": \"B\"}]}]}",
       "record 0: the key \"Extension\" is given twice"},
      {"{\"kind\": \"users\", \"records\": [7]}",
       "record 0: expected an object of the fields of UserRecord"},
      {"{\"kind\": \"users\", \"records\": [[1]]}",
       "record 0: expected an object of the fields of UserRecord"},
      {"{\"kind\": \"users\", \"records\": [], \"Records\": []}",
       "the document has no member \"Records\""},
      {"{\"kind\": \"nothing\", \"records\": [{}]}", "no file kind \"nothing\""},
      {"[]", "the document is not a JSON object"},
      // A member named by no string: refused as the broken text it is.
      {"{7: \"users\"}", "no JSON document: a member's name in quotes expected"},
      {"{\"kind\": \"users\", \"records\": [{7: 1}]}", "no JSON document"},
      {"{\"kind\": \"users\", \"records\": [{\"UserName\": {\"x\": 1}}]}", "record 0"},
      {"{\"kind\": \"users\", \"records\": [{\"UserName\": 1E400}]}",
       "record 0, line 1, field UserName: 1E400 is no integer"},
  };
  testsupport::ForEachCase(cases, [](const std::string& text, const std::string& refused) {
    EXPECT_NE(TextRefusal(text).find(refused), std::string::npos) << "got: " << TextRefusal(text);
  });
}

// Text that is no document, or one no file can be, is refused at once with what is
// wrong and where, before it is read to its end.
TEST(DocumentText, BrokenTextIsNamedWithItsPlace) {
  const FileKind& users = *FindKind("users");
  const std::string good = DocumentText(users, "USERS.DAT", Bytes(2 * users.layout->size, 0));
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::size_t screenWidthLine =
      1 + static_cast<std::size_t>(std::count(
              good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.find("ScreenWidth")),
              '\n'));
  struct Case {
    std::string what;
    std::string text;
    std::string expected;
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + good, "starts with a byte-order mark (EF BB BF)"},
      {"NUL byte", good.substr(0, 40) + std::string(1, '\0') + good.substr(40),
       "a NUL byte at line 3 (byte 40), which no JSON text holds"},
      {"nothing", "", "no JSON document: a JSON object expected at line 1 (byte 0)"},
      {"no object", "hello", "no JSON document: a { (the document is a JSON object) expected"},
      {"records nested without end", "{\"kind\": \"users\", \"records\": [" + deep + "]}",
       "the value that starts at line 1 nests deeper than 4 levels"},
      {"a member nested without end", "{\"file\": " + deep + "}", "nests deeper than"},
      {"kind after nested records", "{\"records\": [" + deep + "], \"kind\": \"users\"}",
       "nests deeper than"},
      {"an exponent", edited("\"ScreenWidth\": 0", "\"ScreenWidth\": 1e3"),
       "record 0, line " + std::to_string(screenWidthLine) +
           ", field ScreenWidth: 1e3 is no integer"},
      {"a syntax error in a record", edited("\"ScreenWidth\": 0", "\"ScreenWidth\": 0x"),
       "record 0: no JSON document: syntax error while parsing object - invalid literal; last "
       "read: '0x'; expected '}' at line " +
           std::to_string(screenWidthLine)},
      {"a syntax error between records", edited("\n    },\n    {", "\n    }\n    {"),
       "no JSON document: a , or ] between records expected at line "},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    EXPECT_NE(TextRefusal(c.text).find(c.expected), std::string::npos)
        << "got: " << TextRefusal(c.text);
  });
  // Blanks without end: refused once past what any record can take, not read to the end.
  const std::string blanks = "{\"kind\": \"users\", \"records\": [" + std::string(3 << 20, ' ');
  EXPECT_NE(TextRefusal(blanks).find("the document runs past 2979840 bytes with 0 records read, "
                                     "more than records of kind users can take"),
            std::string::npos)
      << TextRefusal(blanks);
}

// A text object's length and text must agree: the length cannot settle a text that it
// does not show.
TEST(TextForm, ALengthThatContradictsTheTextIsRefused) {
  const FileKind& users = *FindKind("users");
  Bytes record(2 * users.layout->size, 0);
  record[users.layout->size + 1] = 'X';  // behind UserName's length: the object form
  const std::string good = DocumentText(users, "USERS.DAT", record);
  ASSERT_NE(good.find("\"stored\""), std::string::npos);
  // Each case: the length and the text given; a part of the refusal (empty: taken).
  const testsupport::TestCase<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"5", "ABC"}, "a length of 5 contradicts the text of 3 characters (the board shows 5)"},
      {{"2", "ABC"}, "a length of 2 contradicts the text of 3 characters"},
      {{"3", "ABC"}, ""},
      {{"200", "ABC"}, "a length of 200 contradicts the text of 3 characters (the board shows 36)"},
      {{"200", std::string(36, 'N')}, ""},
  };
  testsupport::ForEachCase(cases, [&](const auto& given, const std::string& refused) {
    const auto& [length, shown] = given;
    std::string text = good;
    const std::string from = "\"text\": \"\"";
    text.replace(text.find(from), from.size(), "\"text\": \"" + shown + "\"");
    const std::string close = "\"\n      },";
    const std::size_t end = text.find(close, text.find("\"stored\""));
    text.insert(end + 1, ",\n        \"length\": " + length);
    const std::string refusal = TextRefusal(text);
    if (refused.empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(refused), std::string::npos) << "got: " << refusal;
    }
  });
}

// show --json --full-tables: the tables of booleans as arrays of every entry, which
// load takes back to the same bytes as the default form.
TEST(DocumentText, FullTablesAreArraysAndComeBack) {
  const FileKind& users = *FindKind("users");
  Bytes bytes = RandomBytes(3 * users.layout->size, 77);
  // One table of a SETUP account: every entry true.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(users.layout->size + 536), 450, 1);
  StringOutput out;
  RecordReader records(bytes, users.layout->size);
  WriteDocument(out.out, users, "USERS.DAT", records, 0, Tables::kFull);
  const std::string text = out.Take();
  EXPECT_EQ(text.find("\"set\""), std::string::npos);
  const Json document = Json::parse(text);
  const Json& table = document["records"][1]["FlagTable1"];
  ASSERT_TRUE(table.is_array());
  EXPECT_EQ(table.size(), 450u);
  EXPECT_EQ(table[0], true);
  EXPECT_EQ(BytesOfDocumentText(TextBytes(text)), bytes);
  EXPECT_EQ(BytesOfDocumentText(TextBytes(DocumentText(users, "USERS.DAT", bytes))), bytes);
}

TEST(DocumentRoundTrip, AllZeroAndAllOnesRecords) {
  for (const FileKind& kind : FileKinds()) {
    for (std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
      const Bytes bytes(kind.layout->size, fill);
      EXPECT_EQ(BytesOfDocument(Json::parse(PrettyJson(DocumentOf(kind, "F", bytes)))), bytes)
          << kind.id << " " << int{fill};
    }
  }
}

const records::Kind& TextKind() { return records::KindOf<records::ShortText<8>>::value; }

Json TextJson(const Bytes& bytes) { return FieldToJson(TextKind(), bytes); }

TEST(TextForm, PlainTextIsAStringAndTheBytesBehindItAreKept) {
  Bytes clean = {3, 'A', 'B', 'C', 0, 0, 0, 0, 0};
  EXPECT_EQ(TextJson(clean), Json("ABC"));

  // The tail of a longer earlier text, as the programs leave it.
  Bytes tail = {3, 'A', 'B', 'C', 'D', 'E', 0, 0, 0};
  const Json form = TextJson(tail);
  ASSERT_TRUE(form.is_object());
  EXPECT_EQ(form["text"], "ABC");
  EXPECT_EQ(form["stored"], "4142434445000000");
  Bytes back(9, 0x77);
  FieldFromJson(TextKind(), form, back, "t");
  EXPECT_EQ(back, tail);

  // A length byte above the capacity reads as the whole capacity and is kept.
  Bytes over = {200, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  const Json overForm = TextJson(over);
  EXPECT_EQ(overForm["text"], "ABCDEFGH");
  EXPECT_EQ(overForm["length"], 200);
  FieldFromJson(TextKind(), overForm, back, "t");
  EXPECT_EQ(back, over);

  // A new text laid over the stored bytes, as the programs store a text.
  Json edited = form;
  edited["text"] = "XY";
  FieldFromJson(TextKind(), edited, back, "t");
  EXPECT_EQ(back, (Bytes{2, 'X', 'Y', 'C', 'D', 'E', 0, 0, 0}));
}

std::string RefusalOf(const Json& document) {
  try {
    BytesOfDocument(document);
  } catch (const UnfitInput& e) {
    return e.what();
  }
  return "";
}

// One account as a document, with one field set to a value that does not fit.
TEST(LoadRefusal, EachKindOfValueThatDoesNotFitNamesRecordFieldAndLimit) {
  const FileKind& users = *FindKind("users");
  const Json fresh = DocumentOf(users, "USERS.DAT", Bytes(2 * users.layout->size, 0));
  // Each case: a field and the value given it; a part of the refusal.
  const testsupport::TestCase<std::pair<std::string, Json>, std::string> cases[] = {
      {{"StartMenu", "MAINMENU9"},
       "record 1, line 1, field StartMenu: a text of 9 characters is over the capacity of 8"},
      {{"UserName", Json::object({{"text", std::string(37, 'N')}})},
       "field UserName: a text of 37 characters is over the capacity of 36"},
      {{"UserName", "\u20AC"},
       "field UserName: the text holds a character that the PC character set lacks"},
      {{"ScreenWidth", 256}, "field ScreenWidth: 256 is out of range: a byte (0 to 255)"},
      {{"ScreenWidth", -1}, "field ScreenWidth: -1 is out of range"},
      {{"ScreenWidth", 1.5}, "field ScreenWidth: 1.5 is no integer"},
      {{"ScreenWidth", 1000.0}, "field ScreenWidth: 1000.0 is no integer"},
      {{"Value395", 32768},
       "field Value395: 32768 is out of range: a 16-bit integer (-32768 to 32767)"},
      {{"Value391", 2147483648LL}, "field Value391: 2147483648 is out of range: a 32-bit integer"},
      {{"ARFlags", "AB`"}, "field ARFlags: flag \"`\" is outside @ to _"},
      {{"AFFlags", "a"}, "field AFFlags: flag \"a\" is outside @ to _"},
      {{"OptionFlags", Json::array({32})},
       "field OptionFlags: 32 is out of range: an array of option numbers 0 to 31"},
      {{"Gender", "MF"}, "field Gender: expected one character"},
      {{"Flag365", 256}, "field Flag365: 256 is out of range"},
      {{"Spare126", "00"}, "field Spare126: expected hex of 2 bytes"},
      {{"Values409", Json::array({1, 2})}, "field Values409: expected an array of 9 entries"},
      {{"StartMenu", 7}, "field StartMenu: expected a string"},
  };
  testsupport::ForEachCase(cases, [&](const auto& given, const std::string& refused) {
    Json document = fresh;
    document["records"][1][given.first] = given.second;
    const std::string refusal = RefusalOf(document);
    EXPECT_NE(refusal.find(refused), std::string::npos) << "got: " << refusal;
  });
}

TEST(LoadRefusal, DocumentsThatAreNotWholeFiles) {
  const FileKind& boards = *FindKind("message-boards");
  const Json fresh = DocumentOf(boards, "MBOARDS.DAT", Bytes(boards.layout->size, 0));
  struct Case {
    std::string what;
    Json document;
    std::string expected;
  };
  std::vector<Case> cases;
  auto with = [&](auto change) {
    Json d = fresh;
    change(d);
    return d;
  };
  cases.push_back({"unknown field", with([](Json& d) { d["records"][0]["BoardNmae"] = "x"; }),
                   "record 0, line 1: no field named \"BoardNmae\" in MessageBoardRecord"});
  cases.push_back({"missing field", with([](Json& d) { d["records"][0].erase("BaseType"); }),
                   "record 0, field BaseType: missing"});
  cases.push_back(
      {"unknown kind", with([](Json& d) { d["kind"] = "boards"; }), "no file kind \"boards\""});
  cases.push_back({"wrong record size", with([](Json& d) { d["recordSize"] = 493; }),
                   "records of kind message-boards are 494 bytes"});
  cases.push_back({"a view", with([](Json& d) { d["view"] = true; }), "is a view"});
  cases.push_back({"partial record as long as a record",
                   with([](Json& d) { d["partial"] = std::string(988, '0'); }),
                   "fewer than 494 bytes"});
  cases.push_back({"nested field", with([](Json& d) { d["records"][0]["NetAddress"][2] = 70000; }),
                   "record 0, line 1, field NetAddress[2]: 70000 is out of range"});
  cases.push_back({"not an object", Json::array(), "not a JSON object"});
  const FileKind& config = *FindKind("main-config");
  Json archiver = DocumentOf(config, "MORVANE.DAT", Bytes(config.layout->size, 0));
  archiver["records"][0]["Archivers"][1]["Extension"] = "ZIPX";
  cases.push_back(
      {"field of a sub-record", archiver,
       "record 0, line 1, field Archivers[1].Extension: a text of 4 characters is over the "
       "capacity of 3"});
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    const std::string refusal = RefusalOf(c.document);
    EXPECT_NE(refusal.find(c.expected), std::string::npos) << "got: " << refusal;
  });
}

TEST(ShowText, PartialLastRecordIsShownAsHex) {
  const FileKind& index = *FindKind("user-index");
  Bytes bytes(index.layout->size + 3, 0);
  bytes[bytes.size() - 3] = 0xAB;
  bytes[bytes.size() - 1] = 0x01;
  const std::string text = ShowText(index, "USERS.IDX", bytes, {});
  EXPECT_NE(text.find("1 record of 226 bytes and a partial record of 3 bytes"), std::string::npos)
      << text;
  EXPECT_NE(text.find("partial record 1, 3 bytes of 226\n  hex AB 00 01\n"), std::string::npos)
      << text;
  EXPECT_EQ(DocumentOf(index, "USERS.IDX", bytes)["partial"], "AB0001");
}

TEST(ShowText, FieldsAreFoundByNameKeywordOrPath) {
  const FileKind& strings = *FindKind("string-table");
  Bytes bytes(strings.layout->size, 0);
  records::StringTableRecord record{};
  record.Run2[0].Set("Welcome to the board");
  std::memcpy(bytes.data(), &record, sizeof record);
  Selection selection;
  selection.field = "ABBSNAME";
  const std::string text = ShowText(strings, "STRING.DAT", bytes, selection);
  EXPECT_NE(text.find("Run2.abbsname           \"Welcome to the board\""), std::string::npos)
      << text;
  EXPECT_EQ(text.find("abbsspeed"), std::string::npos);
  selection.field = "nosuchfield";
  EXPECT_THROW(ShowText(strings, "STRING.DAT", bytes, selection), UnfitInput);
  selection.field.reset();
  selection.record = 1;
  EXPECT_THROW(ShowText(strings, "STRING.DAT", bytes, selection), UnfitInput);
}

TEST(ShowText, PasswordsAreNotShown) {
  const FileKind& users = *FindKind("users");
  records::UserRecord user{};
  user.Password.Set("SECRET");
  Bytes bytes(sizeof user);
  std::memcpy(bytes.data(), &user, sizeof user);
  const std::string text = ShowText(users, "USERS.DAT", bytes, {});
  EXPECT_EQ(text.find("SECRET"), std::string::npos);
  EXPECT_NE(text.find("Password                (hidden, 6 characters"), std::string::npos) << text;
}

TEST(FileKinds, NamesAreKnownInAnyCaseAndSharedNamesGoBySize) {
  std::string why;
  EXPECT_EQ(KindOfFile("data/users.dat", 2 * 1886, &why)->id, "users");
  EXPECT_EQ(KindOfFile("USERS.DAT", 3 * 1567, &why)->id, "renegade-users");
  EXPECT_EQ(KindOfFile("Sysop.Dir", 150, &why)->id, "file-directory");
  EXPECT_EQ(KindOfFile("string7.dat", 17468, &why)->id, "string-table");
  EXPECT_EQ(KindOfFile("STRING.BAK", 17468, &why)->id, "string-table");  // MVSTR's kept table
  EXPECT_EQ(KindOfFile("string3.bak", 17468, &why)->id, "string-table");
  EXPECT_EQ(KindOfFile("USERS.BAK", 1886, &why), nullptr);
  EXPECT_EQ(KindOfFile("USERS.MVD", 0, &why)->id, "users");
  EXPECT_EQ(KindOfFile("network.dat", 393, &why)->id, "network");
  EXPECT_EQ(KindOfFile("network.dat", 232, &why)->id, "renegade-network");
  EXPECT_EQ(KindOfFile("USERS.DAT", 100, &why), nullptr);
  EXPECT_NE(why.find("--as (users, renegade-users)"), std::string::npos) << why;
  EXPECT_EQ(KindOfFile("STRINGX.DAT", 17468, &why), nullptr);
  EXPECT_EQ(KindOfFile("README.TXT", 10, &why), nullptr);
}

}  // namespace
}  // namespace morvane::board

namespace morvane::board {
namespace {

// The user record's tables of 450 booleans are written by their members, every byte
// kept; a document of the older form, 450 values each, still loads.
TEST(BooleanTables, WrittenByTheirMembersAndReadInEitherForm) {
  const FileKind& users = *FindKind("users");
  const records::Field* table = nullptr;
  for (const records::Field& f : users.layout->fields) {
    if (f.name == "FlagTable2") table = &f;
  }
  ASSERT_NE(table, nullptr);
  Bytes bytes(2 * users.layout->size, 0);
  const std::size_t at = users.layout->size + table->offset;
  bytes[at + 0] = 1;
  bytes[at + 449] = 1;
  bytes[at + 7] = 200;
  const Json document = DocumentOf(users, "USERS.DAT", bytes);
  EXPECT_EQ(document["records"][1]["FlagTable2"],
            Json::parse(R"({"set": [0, 449], "other": [[7, 200]]})"));
  EXPECT_EQ(document["records"][1]["FlagTable1"], Json::parse(R"({"set": []})"));
  EXPECT_EQ(BytesOfDocument(document), bytes);

  Json older = document;
  Json values = Json::array();
  for (std::size_t i = 0; i < 450; ++i) {
    const std::uint8_t b = bytes[at + i];
    values.push_back(b <= 1 ? Json(b == 1) : Json(b));
  }
  older["records"][1]["FlagTable2"] = values;
  EXPECT_EQ(BytesOfDocument(older), bytes);

  // Each case: the table given; what its refusal says.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {R"({"set": [450]})", "450 is out of range"},
      {R"({"set": [3, 3]})", "entry 3 is given twice"},
      {R"({"set": [3], "other": [[3, 9]]})", "entry 3 is given twice"},
      {R"({"set": [], "other": [[4, 256]]})", "256 is out of range"},
      {R"({"other": []})", "a boolean table needs \"set\""},
      {R"({"set": [], "extra": 1})",
       "a boolean table has only \"set\" and \"other\", not \"extra\""},
  };
  testsupport::ForEachCase(cases, [&](const std::string& given, const std::string& message) {
    Json bad = document;
    bad["records"][1]["FlagTable2"] = Json::parse(given);
    EXPECT_NE(RefusalOf(bad).find("record 1, line 1, field FlagTable2: " + message),
              std::string::npos)
        << "got: " << RefusalOf(bad);
  });
}

}  // namespace
}  // namespace morvane::board

namespace morvane::board {
namespace {

// show --json writes a record's text straight from its bytes; each field kind's form
// gives the same text as its JSON value printed, random bytes and all (texts with bytes
// behind them or a length over their capacity, booleans of other bytes, tables of them).
TEST(RecordJson, TextFromTheBytesIsTheValuePrintedForEveryKind) {
  std::uint32_t seed = 700;
  for (const FileKind& kind : FileKinds()) {
    for (int round = 0; round < 3; ++round) {
      const Bytes bytes = RandomBytes(kind.layout->size, ++seed);
      std::string direct;
      AppendRecordJson(*kind.layout, bytes, direct, 4);
      std::string printed;
      AppendPrettyJson(RecordToJson(*kind.layout, bytes), printed, 4);
      EXPECT_EQ(direct, printed) << kind.id;
    }
    const Bytes zero(kind.layout->size, 0);
    std::string direct;
    AppendRecordJson(*kind.layout, zero, direct, 0);
    EXPECT_EQ(direct + "\n", PrettyJson(RecordToJson(*kind.layout, zero))) << kind.id;
  }
}

// The quick reader takes every record as show writes it, random bytes and all, and gives
// the bytes the full reader gives; anything it does not take is left to the full one.
TEST(FastRecord, TakesShowsFormOfEveryKindAndLeavesTheRest) {
  std::uint32_t seed = 900;
  for (const FileKind& kind : FileKinds()) {
    for (int round = 0; round < 3; ++round) {
      const Bytes bytes = RandomBytes(kind.layout->size, ++seed);
      std::string text;
      AppendRecordJson(*kind.layout, bytes, text, 4);
      Bytes quick(kind.layout->size, 0xAA);
      ASSERT_TRUE(FastRecordFromText(*kind.layout, text, quick)) << kind.id;
      EXPECT_EQ(quick, bytes) << kind.id;
      Bytes full(kind.layout->size, 0);
      RecordFromJson(*kind.layout, Json::parse(text), full, "record 0");
      EXPECT_EQ(full, bytes) << kind.id;
    }
  }
  const FileKind& users = *FindKind("users");
  const Bytes zero(users.layout->size, 0);
  std::string text;
  AppendRecordJson(*users.layout, zero, text, 0);
  Bytes out(users.layout->size);
  const auto edited = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  EXPECT_TRUE(FastRecordFromText(*users.layout, " \n" + text + "\t", out));
  for (const std::string& other : {
           edited("\"UserName\": \"\"", "\"UserName\": \"\", \"UserName\": \"X\""),  // twice
           edited("\"ScreenWidth\": 0", "\"ScreenWidth\": 256"),                     // out of range
           edited("\"ScreenWidth\": 0", "\"ScreenWidth\": 01"),  // no JSON number
           edited("\"ScreenWidth\": 0", "\"ScreenWidth\": 1.0"),
           edited("\"UserName\": \"\"", "\"UserName\": \"\xC0\x80\""),  // overlong UTF-8
           edited("\"UserName\": \"\"", "\"UserName\": \"\x01\""),      // raw control
           edited("\"set\": []", "\"set\": [3, 3]"),
           edited("\"set\": []", "\"set\": [10000]"),
           edited("\"set\": []", "\"set\": [007]"),
           edited("\"ScreenWidth\"", "\"ScreenWidtX\""),  // a name wrong in its first eight
           edited("\"ScreenWidth\"", "\"ScreenWidthX\""),
           text + "}",
       }) {
    EXPECT_FALSE(FastRecordFromText(*users.layout, other, out)) << other.substr(0, 200);
  }
  // Members and hex spaced or cased otherwise than show writes them: the same bytes as
  // the full reader takes from the same text.
  for (const std::string& other : {
           edited("\"set\": []", "\"set\": [3,17 ,\n 449 ]"),
           edited("\"set\": []", "\"set\": [ 0 ]"),
       }) {
    Bytes quick(users.layout->size, 0xAA);
    ASSERT_TRUE(FastRecordFromText(*users.layout, other, quick)) << other.substr(0, 200);
    Bytes full(users.layout->size, 0);
    RecordFromJson(*users.layout, Json::parse(other), full, "record 0");
    EXPECT_EQ(quick, full);
  }
}

}  // namespace
}  // namespace morvane::board
