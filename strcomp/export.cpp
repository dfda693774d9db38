/*
 * Turns one record of a string table back into control file text by walking a fixed list of
 * keywords and writing each with its field's value. ExportControlFile goes from disk to disk: it
 * reads the record into the run's buffer, has ExportText build the whole text in memory, then
 * writes that to a pending file and commits it. ExportText touches neither files nor the console,
 * so it works on a bare record. StringRun carries the shared state, and its table is still open on
 * return.
 */
#include "strcomp/export.h"

#include <iterator>

#include "host/console/console.h"
#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/failure.h"
#include "records/main_config.h"

namespace morvane::strcomp {
namespace {

// clang-format off
constexpr std::string_view kExportOrder[] = {
    "dlchgpoints", "dltime", "dlrate", "filesnottx", "nottrannum", "nottrankbytes",
    "nottranpts", "dlhangingup", "newfilepts", "dlchgnum", "dlchgkbytes", "ulentryadded",
    "dlfilenum", "newfilekbytes", "origfilesize", "newfilesize", "ultooktime", "ulconvtime",
    "ultranrate", "ultimerefund", "filesize", "ulgotpoints", "emailhead", "abbsp",
    "abbsnoaccess", "abbsname", "abbsspeed", "abbstype", "abbsisok", "abbscontrol", "newsex",
    "newname", "newrealname", "nameinuse", "newoccupation", "newcomputer", "newcitystate",
    "aboveblink", "newbirthday", "newaddress", "newphone", "newpassword", "newbbsreference",
    "newenterref", "newzipcode", "newscreenpause", "logonasnew", "unknownuser", "deleteduser",
    "performmaint", "xtra1", "compressaft", "delcrdok", "delfile2", "swaperror", "sorted",
    "sortorderprompt", "badmenucmd", "displayextended", "fsortprompt", "prevallfilesp",
    "filesorting", "badbasenum", "badfbasenum", "noemailcredit", "nopostcredit", "himsgprompt",
    "invitechat", "nodenotactive", "nodenotavailable", "sendnodep", "nodehangupp",
    "nodefaultarc", "qwkarcp", "updatepointerp", "qwkincludeprivate", "qwkincludeown",
    "qwkincludeflist", "qwkincludebullets", "qwkabortsendp", "uploadrepp", "uploadingrep",
    "badreply", "chatrequest", "searchwild", "searchdiz", "dizscanned", "filenodiz", "dizfound",
    "pnf", "integritytestp", "integrityfail", "integritypass", "virusscanning", "virusfail",
    "viruspass", "resscanning", "resfail", "respass", "fileerror", "commenting", "converting",
    "converted", "converterror", "deletebadp", "aborted", "convarctypep", "busywait",
    "commenttypep", "youhaveubatch", "youhavebatch", "beepafter", "movingfile", "movef1",
    "movef2", "movedeny", "deletef1", "deletef2", "deldeny", "delcrdeny", "fzscan", "fztoggle",
    "fedit", "feditprompt", "nfilescan", "scanfdirend", "nftprompt", "curfscandate", "fsdate",
    "fsago", "fbchg", "fliststart", "flistopt", "flistlin1", "flistlin2", "uldlchoice",
    "uldlremove", "uldlclear", "dlbatchq", "flgoto", "fltag", "ulbatchq", "scanfdir",
    "searchall", "protprompt", "transferhang", "syshang", "batchfull", "batchempty", "validate",
    "validationp", "fdescprompt", "fdescshow", "fdescanend", "thankul", "ulcredit", "ulpoints",
    "offlinef", "frequest", "frequested", "restrictresume", "restrictunvalidated", "kbexceed",
    "dlnotime", "dlnocredit", "filemissing", "dlunsucc", "dlcont", "filecurr", "filep",
    "dlinline1", "dlinline2", "fdescmand", "fdescenter", "badulsection", "saveresume",
    "dirfull", "nospace", "createoffline", "fnf", "badfilename", "resumeul", "stoppadd",
    "batchadded", "timerefund", "timerefundback", "transfercomplete", "transferbad",
    "integritytest", "failintegrity", "passintegrity", "failvirus", "passvirus", "virustest",
    "convertok", "convertbad", "addcomment", "commentadded", "giffail", "dupessearch",
    "dupefound", "cannotupload", "dupeup", "fconferencedata", "fbasechg", "nowildcard",
    "unlisteddl", "messagetop", "messagebottom", "msgposterr", "badpw", "nomoremail",
    "msgprompt1", "msgprompt2", "scanall", "nopacc", "nopres", "noptoo", "mposted", "mnoreply",
    "headstring", "mmenuprompt", "maxline", "highbase", "lowbase", "highmbase", "lowmbase",
    "chgbase", "isnet", "ispriv", "upassword", "uphone", "ubirthday", "spassword", "chgpwd",
    "slpwd", "pwverify", "multinode", "hidden", "eventapproach", "fast", "bullets", "qwkwait",
    "mailwaiting", "ansiq", "note1", "note2", "lprompt", "creditsleft", "voteprompt",
    "badlinfo", "logwelcome", "prevent1", "prevent2", "event", "sysopin", "sysopout", "engage",
    "endchat", "wait", "pause", "entermsg1", "entermsg2", "newscan1", "newscan2", "scanmessage",
    "automsgt", "batchdllist", "batchdllisth", "btchp", "btchtot", "batchullist",
    "batchullisth", "shelldos1", "shelldos2", "chatcall1", "chatcall2", "guestline",
    "namenotfound", "bulletinline", "thanxvote", "listline", "newline", "searchline",
    "findline1", "findline2", "downloadline", "uploadline", "viewline", "nofilepts",
    "unbalance", "pninfo", "gfnline1", "gfnline2", "batchadd", "echoc", "autom", "xtra1",
};
// clang-format on
static_assert(std::size(kExportOrder) == 298);

// Spelled out as two bytes because the text is written to disk as bytes, with no host line end put
// in.
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::span<const std::string_view> ExportOrder() { return kExportOrder; }

// Each entry gives two lines: dlchgpoints holding "First" becomes *dlchgpoints*, CR LF, First, CR
// LF. Values are copied without any escaping, so a line end inside a value looks the same as the
// one that closes it.
std::string ExportText(const StringTableRecord& record, bool utf8) {
  std::string text;
  for (const std::string_view keyword : kExportOrder) {
    const auto field = FindKeyword(keyword);
    text += '*';
    text += keyword;
    text += '*';
    text += kLineEnd;
    // A keyword that FindKeyword does not know still gets its name line and an empty value line,
    // which keeps names and values in pairs.
    if (field) {
      const std::string value = ReadField(record, *field);
      if (!utf8) {
        text += value;
      } else {
        for (const char c : value) {
          // Where char is signed, 0xB0 would read as -80 and pass the test below as if it were
          // ASCII; the unsigned copy keeps it at 176.
          const auto byte = static_cast<std::uint8_t>(c);
          if (byte < 0x80) {
            text += c;
          } else {
            // One table byte can become several here: 0xB0, a shade block, takes three bytes in
            // UTF-8.
            text += host::Cp437ToUtf8(byte);
          }
        }
      }
    }
    // Stands outside the field test so that an empty value still has its line; without it the next
    // keyword would stand where a value belongs.
    text += kLineEnd;
  }
  return text;
}

// Index 0 to 9 picks a numbered set, 10 the one without a number. Errors leave by exception, and
// nothing is printed or replaced until the table has been read.
void ExportControlFile(StringRun& run, std::int16_t index) {
  // The table must hold a whole record before the control file is touched: a missing
  // or short table ends the run with both files as they were.
  run.stringTable = StringTableFile::OpenExisting(run.dataPath, index);
  run.stringTable.ReadFirst(run.record);

  run.controlFileName = ControlFileName(index);
  const std::string path = records::DataFilePath(run.dataPath, run.controlFileName);
  // Written under a temporary name and renamed into place whole: a write that fails
  // leaves the old control file, often the sysop's own edit, as it was.
  auto pending = host::PendingFile::TryCreate(path);
  if (!pending) throw host::RunTimeError(pending.error(), "create " + path, path);
  // Comes after the pending file exists, so a failed open or create does not print it. The line is
  // left unended; the driver's closing lines end it.
  run.console.Write("Extracting : " + run.controlFileName);

  const std::string text = ExportText(run.record, run.exportUtf8);
  // The span borrows the bytes of text, which must outlive the call. Its length comes from size(),
  // so zero bytes from unset single-character fields are written too.
  pending->File().WriteAll(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  pending->Commit();
}

}  // namespace morvane::strcomp
