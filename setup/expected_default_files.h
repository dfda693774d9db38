// The installer's default files as the board expects their bytes, built offset by
// offset from the file layouts (not from the record declarations), for the tests of
// the writers and of a whole installation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::setup::fixtures {

// A record's bytes; one image reused for several records keeps, as the installer's
// buffers do, what a longer earlier text left behind a shorter one.
class Image {
 public:
  // The size is set here and every byte starts as zero, so an offset that no later call writes is
  // expected as zero in the file. The writing calls do not check their offsets against the size: a
  // field has to end inside it.
  explicit Image(std::size_t size) : bytes_(size, '\0') {}
  // Stores a length byte at `offset` and the characters behind it, so a field takes capacity + 1
  // bytes. Text over the capacity is cut, and the capacity must not exceed 255 or the length no
  // longer fits its byte. Characters beyond the new length keep their old values: a blank followed
  // by an empty text in the same field leaves length 0 with the blank still in the next byte.
  Image& Text(std::size_t offset, std::size_t capacity, std::string_view text) {
    const std::size_t n = std::min(text.size(), capacity);
    bytes_[offset] = static_cast<char>(n);
    // Puts n characters in the place of n, so the image keeps its size as long as the field lies
    // inside it.
    bytes_.replace(offset + 1, n, text.substr(0, n));
    return *this;
  }
  // Masking to eight bits lets the wider writes below pass shifted or negative values unchanged;
  // -1 is stored as 255.
  Image& Byte(std::size_t offset, int value) {
    bytes_[offset] = static_cast<char>(value & 0xFF);
    return *this;
  }
  // Low byte first: 9999 is 0x270F and becomes 0F 27. Shifting a negative value keeps its sign, so
  // -1 gives FF FF.
  Image& Int16(std::size_t offset, int value) {
    return Byte(offset, value).Byte(offset + 1, value >> 8);
  }
  Image& Int32(std::size_t offset, std::int32_t value) {
    // The shifts run on the unsigned value, so a negative number yields its two's complement
    // bytes, lowest first; 2400 is 0x960 and becomes 60 09 00 00.
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) Byte(offset + i, static_cast<int>(v >> (8 * i)));
    return *this;
  }
  Image& Fill(std::size_t offset, std::size_t count, int value) {
    for (std::size_t i = 0; i < count; ++i) Byte(offset + i, value);
    return *this;
  }
  // Refers to the live buffer. Code that goes on changing the image must copy the bytes first, as
  // the record loops below do by appending them to a string.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The first difference of two files' bytes, or "" when they are equal.
inline std::string FirstDifference(const std::string& actual, const std::string& expected,
                                   std::size_t recordSize) {
  // Past this point the sizes or some byte differ, so the text returned at the end is never empty.
  if (actual == expected) return "";
  std::ostringstream out;
  if (actual.size() != expected.size()) {
    out << "size " << actual.size() << " instead of " << expected.size() << "; ";
  }
  const std::size_t n = std::min(actual.size(), expected.size());
  // Compares the common length only. If one file is the beginning of the other, the loop finds
  // nothing and the size message stands alone.
  for (std::size_t i = 0; i < n; ++i) {
    if (actual[i] != expected[i]) {
      // Records and offsets count from 0: with a record size of 226, a difference at byte 230 is
      // reported as record 1, offset 4. The division needs a non-zero record size, and the casts
      // print a byte such as 0xFF as 255 where plain char is signed.
      out << "first difference in record " << i / recordSize << " at offset " << i % recordSize
          << ": " << int(static_cast<unsigned char>(actual[i])) << " instead of "
          << int(static_cast<unsigned char>(expected[i]));
      break;
    }
  }
  return out.str();
}

// The inputs of `ExpectedMainConfig`. `Defaults` fills the directories and the date and leaves
// both passwords at their initial values; a plainly constructed object has empty directories,
// which would be expected as empty path fields.
struct ExpectedInstall {
  std::string installDir = "C:\\BBS";
  // Entry 0 stays empty so that the index is the entry's number.
  std::array<std::string, 12> dirs;  // the stored forms, entries 1 to 11
  std::string attachDir;
  std::string today;
  std::string sysopPassword = "TRELM";
  std::string systemPassword = "QUARN";

  static ExpectedInstall Defaults(const std::string& installDir, const std::string& today) {
    ExpectedInstall e;
    e.installDir = installDir;
    // The empty names at both ends only keep the numbering: the loop takes 1 to 10, and entry 11
    // does not depend on the install directory.
    const char* names[12] = {"",     "DATA", "MSGS", "MENUS", "TEXT", "MISC",
                             "LOGS", "TEMP", "DLS",  "ARCS",  "PROT", ""};
    // Each stored form ends with a separator: for C:\BBS, entry 1 becomes C:\BBS\DATA\.
    for (std::size_t i = 1; i <= 10; ++i) e.dirs[i] = installDir + "\\" + names[i] + "\\";
    e.dirs[11] = "\\";
    e.attachDir = installDir + "\\FMAIL\\";
    e.today = today;
    return e;
  }
};

// One record of 8316 bytes on a fresh image, so empty texts and unwritten gaps are zero here. The
// repeated groups end where the next field begins, which is a check when an offset changes: 11
// profiles of 62 bytes from 3243 end at 3925, and 8 tables of 512 bytes from 3958 end at 8054.
inline std::string ExpectedMainConfig(const ExpectedInstall& e) {
  Image m(8316);
  // Pairs of a field's offset and the entry of `dirs` it holds. The record does not follow the
  // order of the entries: offset 80 takes entry 5 (MISC) and offset 160 entry 3 (MENUS). Entry 8
  // (DLS) is not among them.
  const std::pair<std::size_t, std::size_t> paths[] = {{0, 1},    {80, 5},   {160, 3}, {240, 6},
                                                       {320, 2},  {400, 4},  {480, 7}, {560, 9},
                                                       {640, 10}, {8211, 11}};
  for (const auto& [offset, entry] : paths) m.Text(offset, 79, e.dirs[entry]);
  m.Text(8131, 79, e.attachDir);
  m.Text(720, 80, "A New Morvane BBS").Text(801, 12, "000-000-0000").Text(814, 30, "Sysop");
  m.Int16(845, 9999).Text(857, 20, e.sysopPassword).Text(899, 20, e.systemPassword);
  m.Int32(928, 2400).Int32(932, 9600).Text(936, 20, "s250").Int16(963, 100);
  m.Text(967, 20, "s50").Byte(988, 255).Byte(990, 1).Int16(993, 60).Text(995, 8, e.today);
  m.Int16(1012, 100);
  const char* access[19] = {"s255", "s250", "s199", "s230", "s250", "s255", "s11",
                            "s11",  "s100", "s100", "s100", "s100", "s50",  "s50",
                            "s230", "s255", "s200", "s255", "s21"};
  // Slots of 21 bytes, a length byte and 20 characters. The last starts at 1014 + 21 * 18 = 1392
  // and ends at 1412, just before the byte run at 1413.
  for (std::size_t k = 1; k <= 19; ++k) m.Text(1014 + 21 * (k - 1), 20, access[k - 1]);
  const int run1413[12] = {20, 5, 20, 3, 15, 50, 99, 99, 4, 20, 1, 3};
  for (std::size_t i = 0; i < 12; ++i) m.Byte(1413 + i, run1413[i]);
  m.Int16(1425, 10).Int16(1427, 100);
  const int run1429[24] = {7, 1, 80, 24, 1, 1, 0, 1, 1, 0, 0, 0,
                           0, 1, 1,  1,  1, 0, 0, 0, 1, 1, 0, 0};
  for (std::size_t i = 0; i < 24; ++i) m.Byte(1429 + i, run1429[i]);
  m.Int16(1453, 1).Int16(1455, -1).Int16(1457, 2).Int16(1459, 5).Byte(1461, 1);

  // The members stand in the order in which the record stores them: one byte, a text of up to 3
  // characters, then seven texts of up to 25.
  struct Archiver {
    int enabled;
    const char *ext, *scan, *gif, *type, *pack, *unpack, *test, *comment;
  };
  const Archiver archivers[8] = {
      {1, "ZIP", "SCAN /NOMEM @F", "GIFFER @F /R:640X480,16", "/1", "PKZIP -aex @F @I",
       "PKUNZIP @F @I", "PKUNZIP -t @F", "PKZIP @F -z < @J"},
      {0, "LZH", "SCAN @F", "", "/4", "LHARC a @F @I", "LHARC e @F @I", "LHARC t @F", ""},
      {0, "GIF", "SCAN @F", "GIFFER @F /R:320X200,16", "", "", "", "", ""},
      {1, "ARJ", "SCAN /NOMEM @F", "GIFFER /R:640X480,16", "/5", "ARJ a @F @I", "ARJ e @F @I",
       "ARJ t @F", "ARJ c @F -z@J"},
      {0, "Non", "", "", "", "", "", "", ""},
      {0, "Non", "", "", "", "", "", "", ""},
      {0, "", "", "", "", "", "", "", ""},
      {0, "", "", "", "", "", "", "", ""},
  };
  for (std::size_t k = 1; k <= 8; ++k) {
    const Archiver& a = archivers[k - 1];
    // Each record takes 189 bytes. Its last text starts at 161 and is 26 bytes long with its
    // length, so bytes 187 and 188 stay zero.
    const std::size_t at = 1464 + 189 * (k - 1);
    m.Byte(at, a.enabled).Text(at + 1, 3, a.ext).Text(at + 5, 25, a.scan);
    m.Text(at + 31, 25, a.gif).Text(at + 57, 25, a.type).Text(at + 83, 25, a.pack);
    m.Text(at + 109, 25, a.unpack).Text(at + 135, 25, a.test).Text(at + 161, 25, a.comment);
  }
  m.Byte(3220, 1).Byte(3221, 3).Byte(3222, 10).Byte(3223, 100).Text(3226, 10, "CON");
  m.Int16(3237, 500).Int16(3239, 100).Byte(3241, 20).Byte(3242, 20);

  // Only what can differ between profiles; bytes shared by all eleven are written in the loop. A
  // number in a member's name is the value's offset in the 62-byte record.
  struct Profile {
    const char* name;
    int level1, level2, afByte2, v40, v42;
    std::int32_t v44;
    int v48, v50;
  };
  // AF: G is byte 0 bit 7; S is byte 2 bit 3.
  const Profile profiles[11] = {
      {"New User", 10, 10, 0, 100, 1, 0, 1, 0},
      {"Expired", 30, 30, 0, 0, 1, 0, 1, 0},
      {"Level 1 ACS", 50, 50, 0, 100, 1, 0, 3, 1},
      {"Level 2 ACS", 50, 50, 0, 100, 1, 1000, 6, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"", 50, 50, 0, 100, 1, 1000, 12, 1},
      {"Sysop ACS", 255, 255, 0x08, 100, 0, 1000, 12, 1},
  };
  for (std::size_t k = 0; k <= 10; ++k) {
    const Profile& p = profiles[k];
    const std::size_t at = 3243 + 62 * k;
    m.Text(at, 25, p.name).Byte(at + 26, p.level1).Byte(at + 27, p.level2);
    m.Byte(at + 32, 0x20).Byte(at + 33, 0x04);
    // AF starts at offset 36, so its byte 2 is at 38. The bits follow the letters counted from @
    // as 0: G is 7, hence 0x80 in byte 0; S is 19 = 2 * 8 + 3, hence 0x08 in byte 2, which the
    // last profile alone has.
    m.Byte(at + 36, 0x80).Byte(at + 38, p.afByte2);
    m.Int16(at + 40, p.v40).Int16(at + 42, p.v42).Int32(at + 44, p.v44).Int16(at + 48, p.v48);
    m.Byte(at + 50, p.v50).Text(at + 53, 8, "LOGON");
  }
  m.Text(3925, 8, "LOGON").Text(3934, 8, "BULLET").Byte(3957, 1);

  // Each table as inclusive ranges: the last level of a range and its value.
  struct Range {
    int last, value;
  };
  // The `last` values of a table must rise and end with 255. A table that stopped earlier would
  // leave the levels above it at zero.
  const std::vector<std::vector<Range>> tables = {
      {{9, 1},
       {19, 10},
       {29, 20},
       {39, 40},
       {49, 50},
       {59, 80},
       {69, 90},
       {79, 100},
       {89, 110},
       {99, 120},
       {199, 130},
       {239, 150},
       {249, 200},
       {250, 250},
       {255, 6000}},
      {{19, 1}, {29, 3}, {49, 5}, {99, 10}, {199, 15}, {255, 20}},
      {{19, 2}, {59, 3}, {255, 5}},
      {{19, 2}, {59, 5}, {255, 1000}},
      {{255, 9}},
      {{255, 940}},
      {{19, 2}, {59, 5}, {255, 10}},
      {{255, 100}},
  };
  for (std::size_t t = 0; t < 8; ++t) {
    int level = 0;
    for (const Range& range : tables[t]) {
      // `level` carries on from the range before, so a range starts one above the previous end. In
      // the first table levels 0 to 9 get 1, levels 10 to 19 get 10, level 250 alone gets 250, and
      // 251 to 255 get 6000.
      for (; level <= range.last; ++level) {
        // Two bytes for each of 256 levels make the 512 bytes of a table; level 10 of the first
        // one lands at 3958 + 20 = 3978.
        m.Int16(3958 + 512 * t + 2 * static_cast<std::size_t>(level), range.value);
      }
    }
  }
  // The single blank at 8077 is not an empty field: its length byte is 1.
  m.Text(8054, 8, e.today).Byte(8063, 1).Int16(8075, 1).Text(8077, 8, " ");
  m.Int16(8291, 1).Int16(8293, 200).Int16(8295, 2000);
  return m.Bytes();
}

// One slot of 21 bytes for each character from @ to Z, indexed by its code minus 64: G is 71, so
// slot 7 at offset 147. Slots without a name here stay zero. The slot after Z would start at 21 *
// 27 = 567, which is where the closing text begins.
inline std::string ExpectedConferenceNames() {
  Image c(772);
  const std::pair<char, const char*> names[] = {{'G', "General"},  {'S', "Sysop"}, {'I', "Harlix"},
                                                {'M', "Men Only"}, {'A', "Adult"}, {'P', "Wendle"}};
  for (const auto& [letter, name] : names) {
    c.Text(21 * static_cast<std::size_t>(letter - 64), 20, name);
  }
  c.Text(567, 8, "MORVANE");
  return c.Bytes();
}

// Thirteen records of 631 bytes that differ only in byte 2, the node number; the rest is set once
// before the loop.
inline std::string ExpectedComm() {
  Image r(631);
  r.Int16(0, 1920).Text(3, 80, "ATH0V0X4&B1&A3&H1&R2S0=0").Text(84, 40, "ATA");
  r.Text(125, 40, "ATH0").Text(166, 40, "ATH1").Text(207, 40, "s10").Int16(289, 30);
  r.Int16(291, 1920).Text(294, 10, "LAPM").Text(305, 10, "V42BIS");
  r.Text(316, 25, "NO CARRIER").Text(342, 25, "NO DIALTONE").Text(368, 25, "BUSY");
  r.Int16(394, 3).Int16(396, 6).Int16(398, 7);
  const int codes[4][8] = {{1, 5, 10, 18, 20, 13, 21, 25},
                           {0, 0, 0, 19, 24, 17, 22, 26},
                           {0, 0, 0, 0, 40, 33, 41, 45},
                           {0, 0, 0, 0, 44, 37, 42, 46}};
  for (std::size_t j = 0; j < 4; ++j) {
    // The rows lie 30 bytes apart but hold eight values of two bytes, so the last 14 bytes of each
    // row stay zero.
    for (std::size_t c = 0; c < 8; ++c) r.Int16(400 + 30 * j + 2 * c, codes[j][c]);
  }
  r.Text(542, 20, "^1[^9%A^1] ").Text(563, 20, "^1[^7???^1] ");
  r.Text(584, 20, "^1[^0%A Glob^1] ").Text(605, 20, "^1[^4%A Priv^1] ");
  r.Byte(626, 1).Byte(627, 1).Byte(629, 1);
  std::string file;
  for (int node = 1; node <= 13; ++node) file += r.Byte(2, node).Bytes();
  return file;
}

// Cut to 50 characters, the capacity of the origin fields that take it. The default gives 32
// characters; a name of 40 with a 12-character phone would make 55, so the last four digits or
// dashes and the closing bracket are lost.
inline std::string ExpectedOrigin(const std::string& bbsName = "A New Morvane BBS",
                                  const std::string& bbsPhone = "000-000-0000") {
  return (bbsName + " (" + bbsPhone + ")").substr(0, 50);
}

// The message boards store the origin too. For another board name or phone, hand the same origin
// to both functions, because their default arguments know only the standard one.
inline std::string ExpectedNetwork(const std::string& origin = ExpectedOrigin()) {
  Image n(393);
  n.Int16(0, 15).Text(250, 50, origin);
  const int bytes[11] = {7, 8, 3, 3, 1, 1, 0, 1, 1, 1, 1};
  for (std::size_t i = 0; i < 11; ++i) n.Byte(301 + i, bytes[i]);
  return n.Bytes();
}

// The records share one image, so their order is part of the expected bytes. The first NONE
// follows MRECEIPT.ASC: its length becomes 4, but EIPT.ASC remains behind the four new characters,
// and the later NONE records carry it along.
inline std::string ExpectedAutoMail() {
  const std::pair<const char*, const char*> texts[11] = {
      {"HANGUP.ASC", "INCORRECT HANGUP PROCEDURE"},
      {"FREWARD.ASC", "FILE POINT REWARD"},
      {"FREMOVE.ASC", "FILE REMOVED"},
      {"FVIRUS.ASC", "VIRUSED FILE FOUND"},
      {"FREQUEST.ASC", "FILE REQUESTED"},
      {"MRECEIPT.ASC", "RECEIPT REQUESTED"},
      {"NONE", "NONE"},
      {"NONE", "NONE"},
      {"NONE", "NONE"},
      {"NONE", "NONE"},
      {"NONE", "NONE"}};
  Image r(174);
  std::string file;
  for (const auto& [name, title] : texts) file += r.Text(0, 12, name).Text(13, 160, title).Bytes();
  return file;
}

// Two records that differ in their length byte alone: the first holds one blank, the second has
// length 0 with that blank still behind it.
inline std::string ExpectedActivity() {
  Image r(49);
  std::string file = r.Text(0, 8, " ").Bytes();
  return file + r.Text(0, 8, "").Bytes();
}

inline std::string ExpectedEvents() {
  Image r(384);
  for (std::size_t e = 0; e < 6; ++e) {
    const std::size_t at = 64 * e;
    r.Byte(at + 32, 'D').Int16(at + 56, 240).Byte(at + 58, 1).Int16(at + 59, 1).Byte(at + 61, 127);
  }
  // Copies the first record before the image changes. The second then differs only in the event
  // slot at offset 64, the second of six; what is not rewritten there, such as the D at +32,
  // carries over from the first.
  std::string file = r.Bytes();
  r.Text(64 + 1, 30, "Nightly events").Text(64 + 33, 20, "night.bat").Int16(64 + 54, 1);
  r.Int16(64 + 56, 241);
  return file + r.Bytes();
}

inline std::string ExpectedCallerHistory() {
  Image r(88);
  r.Text(2, 36, "Morvane Author").Text(41, 30, "Anytown, STATE");
  std::string file;
  // The first record starts with 0 and the other nine with -1, stored as FF FF; the texts are the
  // same in all ten.
  for (int k = 0; k < 10; ++k) file += r.Int16(0, k == 0 ? 0 : -1).Bytes();
  return file;
}

inline std::string ExpectedExtDescriptions() { return std::string(1420, '\0'); }

// Two identical records of 1886 bytes. The default password equals that of `ExpectedInstall`, so a
// test that installs with another one has to pass it here as well.
inline std::string ExpectedUsers(const std::string& password = "TRELM") {
  Image u(1886);
  u.Text(0, 36, "SYSOP").Text(37, 36, "MORVANE SYSOP").Text(74, 20, password);
  u.Text(95, 12, "555-010-2233").Text(108, 8, "07/04/76").Text(117, 8, "00/00/00");
  u.Text(128, 8, "00/00/00").Text(139, 30, "123 Nowhere Lane").Text(170, 30, "Anytown, STATE");
  u.Text(201, 10, "12345").Text(212, 30, "IBM 38640DX").Text(243, 40, "Programmer");
  u.Text(284, 40, "Myself").Text(325, 39, "123195");
  u.Byte(376, 0x00).Byte(377, 0xF4).Byte(378, 0xF5).Byte(379, 0x02);
  for (std::size_t at : {std::size_t{380}, std::size_t{384}}) {
    u.Byte(at, 0xFE).Byte(at + 1, 0xFF).Byte(at + 2, 0xFF).Byte(at + 3, 0x07);
  }
  u.Byte(388, 71).Byte(389, 71).Byte(390, 'M').Byte(427, 1).Byte(428, 80).Byte(429, 24);
  u.Byte(432, 255).Byte(433, 255);
  const int colours[20] = {0x0F, 0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x70, 0x07, 0x8F, 0x07,
                           0x0F, 0x07, 0x01, 0x0B, 0x09, 0x0E, 0x1F, 0x04, 0x8C, 0x0A};
  for (std::size_t i = 0; i < 20; ++i) u.Byte(434 + i, colours[i]);
  u.Fill(486, 5, 255).Text(503, 8, "LOGON").Byte(513, 1).Byte(514, 1).Byte(521, 10);
  u.Byte(522, 1).Byte(524, 1).Byte(525, 1).Byte(526, 1).Byte(527, 200).Byte(535, 1);
  // Runs from 536 to the record's last byte, 1885, which therefore hold 1 instead of the image's
  // zero.
  u.Fill(536, 1350, 1);
  return u.Bytes() + u.Bytes();
}

inline std::string ExpectedUserIndex() {
  Image e(226);
  e.Text(0, 36, "SYSOP").Int16(37, 1).Int16(39, 1).Int16(41, 1);
  return e.Bytes() + e.Bytes();
}

// Six records from one image. A shorter name keeps the end of a longer one before it: Netmail
// after Private Mail has length 7, with the old " Mail" still in the five bytes behind it.
inline std::string ExpectedMessageBoards(const std::string& origin = ExpectedOrigin()) {
  struct Board {
    const char *name, *fileName;
    char conference, baseType;
    int value427;
  };
  const Board boards[6] = {{"Private Mail", "PRIVATE", '@', 'J', 0},
                           {"Netmail", "NETMAIL", '@', 'F', 0},
                           {"General Messages", "GENERAL", 'G', 'J', 0},
                           {"Dovrel Sample Message Base", "DOVSAMP", 'I', 'J', 1},
                           {"Adults Sample Base", "ADULTM", 'A', 'J', 0},
                           {"Males Only Sample", "MALEBASE", 'M', 'J', 0}};
  Image r(494);
  std::string file;
  for (const Board& b : boards) {
    r.Text(0, 40, b.name).Text(41, 8, b.fileName).Byte(50, b.conference);
    r.Byte(427, b.value427).Byte(428, b.baseType);
    r.Text(51, 40, "").Text(92, 120, "@S said this to @R").Text(213, 120, "on @D at @T ...");
    r.Text(334, 20, "").Text(355, 20, "vv").Text(376, 20, "%").Int16(397, 50).Byte(399, 0);
    r.Text(400, 20, "").Int16(421, 0x130).Int32(423, 0).Int16(429, 1).Text(431, 50, origin);
    r.Byte(482, 7).Byte(483, 8).Byte(484, 3).Byte(485, 3);
    file += r.Bytes();
  }
  return file;
}

// installDir + suffix, one separator between them also at a drive's root.
inline std::string Under(const std::string& installDir, const std::string& suffix) {
  return installDir.ends_with('\\') ? installDir + suffix.substr(1) : installDir + suffix;
}

// Six records of 293 bytes from one image, again with leftovers: the second board's empty `acs2`
// has length 0, but the s200 of the first board stays behind it. Changing the order of the boards
// changes the expected bytes.
inline std::string ExpectedFileBoards(const std::string& installDir, const std::string& attachDir) {
  struct Board {
    const char *name, *fileName;
    char conference;
    std::string path;
    int value192, value215, value216;
    const char *acs1, *acs2, *acs3;
    int value283;
  };
  const Board boards[6] = {
      {"Private File directory", "FMAIL", 'S', attachDir, 100, 5, 0, "s200", "s200", "s255", 0},
      {"SysOp directory", "SYSOP", 'S', Under(installDir, "\\DLS\\SYSOP\\"), 2000, 5, 0, "s255d255",
       "", "s255", 1},
      {"Morvane Software directory", "MORVANE", 'G', Under(installDir, "\\DLS\\MORVANE\\"), 2000, 5,
       0, "s10d10", "", "s200", 2},
      {"Miscellaneous", "MISC", 'G', Under(installDir, "\\DLS\\MISC\\"), 2000, 1, 1, "d30", "", "",
       3},
      {"Adult Sample Filebase", "ADULTS", 'A', Under(installDir, "\\DLS\\"), 2000, 5, 0, "s10d10",
       "", "s200", 2},
      {"Men Only Sample Base", "MALEONLY", 'M', Under(installDir, "\\DLS\\"), 2000, 5, 0, "s10d10",
       "", "s200", 2},
  };
  Image r(293);
  std::string file;
  for (const Board& b : boards) {
    r.Text(0, 40, b.name).Text(41, 12, b.fileName).Byte(54, b.conference);
    // The same path goes into three fields, each cut at 40 characters, so a long install directory
    // shortens all three alike.
    r.Text(55, 40, b.path).Text(96, 40, b.path).Text(137, 40, b.path);
    r.Text(178, 12, "FILES.BBS").Byte(191, 20).Int16(192, b.value192).Text(194, 20, "");
    r.Byte(215, b.value215).Byte(216, b.value216).Int16(217, 0).Byte(219, 0);
    r.Text(220, 20, b.acs1).Text(241, 20, b.acs2).Text(262, 20, b.acs3).Int32(283, b.value283);
    r.Fill(287, 6, 0);
    file += r.Bytes();
  }
  return file;
}

// The returned string is copied from the temporary image before that image is destroyed at the end
// of the statement.
inline std::string ExpectedFileDirectory() { return Image(150).Text(0, 12, "CONVERTED").Bytes(); }

}  // namespace morvane::setup::fixtures
