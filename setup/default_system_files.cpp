/*
 * Creates further default data files, with one function per file or pair of files: it prepares a
 * record, creates the file, writes from record 0 upwards and closes it. WriteNetworkFile and
 * WriteAutoMailFile take the board's name, phone and data path from state.mainConfig, so
 * FillMainConfig must have run before them. Several functions reuse one record for successive
 * writes, so the order of assignments and writes decides what each record holds.
 */
#include "setup/default_system_files.h"

#include <string_view>

#include "records/main_config.h"
#include "records/record_file.h"
#include "setup/file_names.h"

namespace morvane::setup {

namespace {

template <class R>
using File = records::RecordFile<R>;

constexpr int kCommNodes = 13;
constexpr std::int16_t kConnectCodes[4][8] = {
    {1, 5, 10, 18, 20, 13, 21, 25},
    {0, 0, 0, 19, 24, 17, 22, 26},
    {0, 0, 0, 0, 40, 33, 41, 45},
    {0, 0, 0, 0, 44, 37, 42, 46},
};

// NodeNumber is left for WriteCommFile, which sets it per record.
CommRecord DefaultCommRecord() {
  CommRecord r{};
  r.Value0.Set(1920);
  // In the Hayes command set V0 asks for numeric result codes and S0=0 turns automatic answering
  // off, so a call is picked up by sending ATA.
  r.InitCommand.Set("ATH0V0X4&B1&A3&H1&R2S0=0");
  r.AnswerCommand.Set("ATA");
  r.HangUpCommand.Set("ATH0");
  r.OffHookCommand.Set("ATH1");
  r.Text207.Set("s10");
  r.Text248.Set("");
  r.Value289.Set(30);
  r.Value291.Set(1920);
  r.Value293 = 0;
  r.Text294.Set("LAPM");
  r.Text305.Set("V42BIS");
  r.NoCarrierText.Set("NO CARRIER");
  r.NoDialToneText.Set("NO DIALTONE");
  r.BusyText.Set("BUSY");
  // The Hayes numeric replies that match the three texts above: a busy line answers 7 under V0.
  r.NoCarrierCode.Set(3);
  r.NoDialToneCode.Set(6);
  r.BusyCode.Set(7);
  for (std::size_t row = 0; row < 4; ++row) {
    for (std::size_t column = 0; column < 8; ++column) {
      r.ConnectCodes[row][column].Set(kConnectCodes[row][column]);
    }
  }
  r.Text542.Set("^1[^9%A^1] ");
  r.Text563.Set("^1[^7???^1] ");
  r.Text584.Set("^1[^0%A Glob^1] ");
  r.Text605.Set("^1[^4%A Priv^1] ");
  r.Value626 = 1;
  r.Value627 = 1;
  r.Value628 = 0;
  r.Value629 = 1;
  r.Value630 = 0;
  return r;
}

EventEntry DefaultEvent() {
  EventEntry e{};
  e.Kind = 'D';
  e.Value56.Set(240);
  e.Value58 = 1;
  e.Value59.Set(1);
  e.Value61 = 127;  // the seven low bits
  return e;
}

}  // namespace

void WriteCommFile() {
  CommRecord record = DefaultCommRecord();
  auto file = File<CommRecord>::Create(file_names::kComm);
  for (int r = 0; r < kCommNodes; ++r) {
    // Records count from 0 and nodes from 1: record 0 is node 1, record 12 is node 13. The rest of
    // the record is the same for all nodes.
    record.NodeNumber = static_cast<std::uint8_t>(r + 1);
    file.Write(static_cast<std::uint64_t>(r), record);
  }
  file.Close();
}

NetworkRecord DefaultNetworkRecord(const std::string& bbsName, const std::string& bbsPhone) {
  NetworkRecord r{};
  r.Value0.Set(15);
  // The default name and phone give "A New Morvane BBS (000-000-0000)", 32 characters. With a long
  // name the cut takes the end of the phone number first.
  r.OriginText.Set(bbsName + " (" + bbsPhone + ")");  // cut to its 50 characters
  r.Bytes301 = {7, 8, 3, 3, 1, 1, 0, 1, 1, 1, 1};
  return r;
}

void WriteNetworkFile(InstallState& state) {
  // The record is kept in the state as well as written.
  state.network =
      DefaultNetworkRecord(state.mainConfig.BbsName.Get(), state.mainConfig.BbsPhone.Get());
  auto file = File<NetworkRecord>::Create(file_names::kNetwork);
  file.Write(0, state.network);
  file.Close();
}

void WriteAutoMailFile(const InstallState& state) {
  struct Text {
    std::string_view fileName, title;
  };
  constexpr Text kTexts[11] = {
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
      {"NONE", "NONE"},
  };
  // One buffer for all records: a shorter text keeps the tail of the longer one before.
  AutoMailRecord record{};
  auto file = File<AutoMailRecord>::CreateWhole(
      records::DataFilePath(state.mainConfig.DataPath, file_names::kAutoMail));
  for (std::size_t k = 0; k < 11; ++k) {
    // "NONE" after "MRECEIPT.ASC" leaves "EIPT.ASC" behind the four counted characters. A fresh
    // record per pass would change the bytes of the file.
    record.FileName.Set(kTexts[k].fileName);
    record.Title.Set(kTexts[k].title);
    file.Write(k, record);
  }
  file.Close();
}

void WriteActivityFile() {
  records::ActivityRecord record{};
  auto file = File<records::ActivityRecord>::Create(file_names::kActivity);
  record.Date.Set(" ");
  file.Write(0, record);
  record.Date.Set("");  // the blank stays behind the length byte
  file.Write(1, record);
  file.Close();
}

void WriteEventsFile() {
  EventsRecord record{};
  for (EventEntry& entry : record.Entries) entry = DefaultEvent();
  auto file = File<EventsRecord>::Create(file_names::kEvents);
  // Record 0 must go out before the nightly entry is filled in, since both records come from this
  // one buffer. Record 1 then differs from it in Entries[1] alone.
  file.Write(0, record);
  EventEntry& nightly = record.Entries[1];
  nightly.Value0 = 0;
  nightly.Description.Set("Nightly events");
  nightly.Kind = 'D';
  nightly.FileName.Set("night.bat");
  nightly.Value54.Set(1);
  nightly.Value56.Set(241);
  nightly.Value58 = 1;
  nightly.Value59.Set(1);
  nightly.Value61 = 127;
  nightly.Value62 = 0;
  nightly.Value63 = 0;
  file.Write(1, record);
  file.Close();
}

void WriteCallerHistoryFile() {
  LastOnRecord record{};
  record.CallerName.Set("Morvane Author");
  record.Value39.Set(0);
  record.CityState.Set("Anytown, STATE");
  auto file = File<LastOnRecord>::Create(file_names::kLastOn);
  for (std::uint64_t r = 0; r < 10; ++r) {
    // The first record gets 0 and the other nine get -1; name and city are the same in all ten.
    record.Value0.Set(r == 0 ? 0 : -1);
    file.Write(r, record);
  }
  file.Close();
}

void WriteExtDescriptionFiles() {
  const ExtDescriptionRecord record{};
  for (std::string_view name : {file_names::kMiscExt, file_names::kSysopExt}) {
    auto file = File<ExtDescriptionRecord>::Create(name);
    file.Write(0, record);
    file.Close();
  }
}

}  // namespace morvane::setup
