// The string table files STRING.DAT and STRING0.DAT to STRING9.DAT: one record of the
// board's prompt texts each, 297 fields in eight runs of equal fields. Each field is
// named by its keyword, the name a control file gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/types.h"

namespace morvane::records {

// The board's names of its prompts, in the order of the fields in the record.
// clang-format off
inline constexpr std::string_view kStringKeywordsRun1[] = {
    "dlchgpoints", "dltime", "dlrate", "filesnottx", "nottrannum", "nottrankbytes",
    "nottranpts", "dlhangingup", "newfilepts", "dlchgnum", "dlchgkbytes", "ulentryadded",
    "dlfilenum", "newfilekbytes", "origfilesize", "newfilesize", "ultooktime", "ulconvtime",
    "ultranrate", "ultimerefund", "filesize", "ulgotpoints",
};
inline constexpr std::string_view kStringKeywordsRun2[] = {
    "abbsname", "abbsspeed", "abbstype", "abbsisok", "abbsp", "abbsnoaccess", "emailhead",
    "newsex", "newname", "newrealname", "nameinuse", "newoccupation", "newcomputer",
    "newcitystate", "aboveblink", "newbirthday", "newaddress", "newphone", "newpassword",
    "newbbsreference", "newenterref", "newzipcode", "newscreenpause", "logonasnew",
    "unknownuser", "deleteduser", "performmaint", "compressaft", "delcrdok", "delfile2",
    "convarctypep", "commenttypep", "transferhang", "commenting", "converting", "converted",
    "converterror", "deletebadp", "syshang", "fdescprompt", "fdescshow", "fdescanend",
    "curfscandate", "nftprompt", "nfilescan", "movingfile", "movef1", "movef2", "deletef1",
    "deletef2", "fzscan", "fztoggle", "movedeny", "deldeny", "delcrdeny", "thankul", "ulcredit",
    "frequest", "kbexceed", "dlnotime", "dlnocredit", "dlinline1", "dlinline2", "saveresume",
    "dirfull", "nospace", "fconferencedata", "unlisteddl", "chgpwd", "bullets", "nopacc",
    "nopres", "noptoo", "headstring", "chatcall2", "automsgt", "bulletinline", "namenotfound",
    "downloadline", "searchwild", "searchdiz", "dizscanned", "filenodiz", "dizfound", "pnf",
    "integritytestp", "integrityfail", "integritypass", "virusscanning", "virusfail",
    "viruspass", "resscanning", "resfail", "respass", "swaperror", "sorted", "sortorderprompt",
    "badmenucmd", "displayextended", "fsortprompt", "prevallfilesp", "filesorting",
    "badbasenum", "badfbasenum", "noemailcredit", "nopostcredit", "himsgprompt", "invitechat",
    "nodenotactive", "nodenotavailable", "sendnodep", "nodehangupp", "nodefaultarc", "qwkarcp",
    "updatepointerp", "qwkincludeprivate", "qwkincludeown", "qwkincludeflist",
    "qwkincludebullets", "qwkabortsendp", "uploadrepp", "uploadingrep", "badreply",
    "chatrequest", "ulpoints", "youhavebatch", "youhaveubatch", "fliststart", "flistopt",
    "flistlin1", "flistlin2", "validationp", "fbchg", "feditprompt", "frequested",
    "restrictresume", "restrictunvalidated", "filemissing", "dlunsucc", "dlcont", "filecurr",
    "fdescmand", "fdescenter", "badulsection", "createoffline", "badfilename", "resumeul",
    "stoppadd", "batchadded", "timerefund", "timerefundback", "transfercomplete", "transferbad",
    "dupessearch", "dupefound", "cannotupload", "fbasechg", "nowildcard", "uphone", "ubirthday",
    "slpwd", "multinode", "eventapproach", "qwkwait", "mailwaiting", "msgposterr", "badpw",
    "nomoremail", "msgprompt1", "msgprompt2", "scanall", "mnoreply", "mmenuprompt", "maxline",
    "highbase", "lowbase", "chgbase", "lowmbase", "highmbase", "creditsleft", "voteprompt",
    "badlinfo", "logwelcome", "prevent1", "prevent2", "event", "sysopin", "sysopout", "engage",
    "endchat", "entermsg1", "entermsg2", "newscan1", "newscan2", "scanmessage", "shelldos1",
    "shelldos2", "chatcall1", "guestline", "thanxvote", "listline", "newline", "searchline",
    "findline1", "findline2", "nofilepts", "unbalance", "pninfo", "abbscontrol", "batchadd",
};
inline constexpr std::string_view kStringKeywordsRun3[] = {
    "messagetop", "messagebottom",
};
inline constexpr std::string_view kStringKeywordsRun4[] = {
    "beepafter", "fedit", "uldlchoice", "uldlremove", "uldlclear", "dlbatchq", "flgoto",
    "fltag", "ulbatchq", "scanfdir", "searchall", "protprompt", "batchfull", "batchempty",
    "validate", "fsago", "fsdate", "scanfdirend", "fileerror", "aborted", "busywait", "mposted",
    "pwverify", "dupeup", "fnf", "integritytest", "failintegrity", "passintegrity", "failvirus",
    "passvirus", "virustest", "convertok", "convertbad", "addcomment", "commentadded",
    "giffail", "upassword", "spassword", "hidden", "fast", "uploadline", "viewline", "gfnline1",
    "gfnline2", "wait", "pause", "isnet", "ansiq", "offlinef", "filep", "ispriv",
};
inline constexpr std::string_view kStringKeywordsRun5[] = {
    "note1", "note2", "lprompt",
};
inline constexpr std::string_view kStringKeywordsRun6[] = {
    "echoc", "autom",
};
inline constexpr std::string_view kStringKeywordsRun7[] = {
    "batchdllist", "batchdllisth", "btchp", "btchtot", "batchullist", "batchullisth",
};
inline constexpr std::string_view kStringKeywordsRun8[] = {
    "xtra1",
};
// clang-format on

// String set index: 0 to 9 name MORVSTR0.CTL / STRING0.DAT and so on, 10 names
// MORVSTR.CTL / STRING.DAT; no other value names a file.
inline constexpr std::int16_t kFirstStringSet = 0;
inline constexpr std::int16_t kLastStringSet = 10;
inline bool NamesStringSet(std::int16_t index) {
  return index >= kFirstStringSet && index <= kLastStringSet;
}
// Bare file names of a string set, as the catalogue of board files (board_files.h)
// gives them; empty for an index that names none.
std::string ControlFileName(std::int16_t index);
std::string StringTableName(std::int16_t index);

// The record of a string table file, run by run. The character bytes behind a text's
// length keep whatever was stored there before; the board ignores them.
struct StringTableRecord {
  std::array<ShortText<13>, 22> Run1{};   // short figures: dlchgpoints .. ulgotpoints
  std::array<ShortText<60>, 210> Run2{};  // prompts: abbsname .. batchadd
  std::array<ShortText<120>, 2> Run3{};   // messagetop, messagebottom
  std::array<ShortText<60>, 51> Run4{};   // prompts: beepafter .. ispriv
  std::array<ShortText<80>, 3> Run5{};    // note1, note2, lprompt
  std::array<std::uint8_t, 2> Run6{};     // single characters: echoc, autom
  std::array<ShortText<120>, 6> Run7{};   // batch list lines: batchdllist .. batchullisth
  std::array<ShortText<25>, 1> Run8{};    // xtra1
};
static_assert(kIsRecord<StringTableRecord>);
static_assert(sizeof(StringTableRecord) == 17468);
// The two single characters are bytes that hold one character each.
using StringTableCharacters = std::array<char, 2>;
// clang-format off
MORVANE_LAYOUT(StringTableRecord,
  MORVANE_FIELD_NAMED(StringTableRecord, Run1, 0, kStringKeywordsRun1),
  MORVANE_FIELD_NAMED(StringTableRecord, Run2, 308, kStringKeywordsRun2),
  MORVANE_FIELD_NAMED(StringTableRecord, Run3, 13118, kStringKeywordsRun3),
  MORVANE_FIELD_NAMED(StringTableRecord, Run4, 13360, kStringKeywordsRun4),
  MORVANE_FIELD_NAMED(StringTableRecord, Run5, 16471, kStringKeywordsRun5),
  MORVANE_FIELD_AS(StringTableRecord, Run6, 16714, StringTableCharacters, kStringKeywordsRun6),
  MORVANE_FIELD_NAMED(StringTableRecord, Run7, 16716, kStringKeywordsRun7),
  MORVANE_FIELD_NAMED(StringTableRecord, Run8, 17442, kStringKeywordsRun8));
// clang-format on

}  // namespace morvane::records
