#include "convert/driver.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "convert/converter.h"
#include "convert/into_board.h"
#include "host/console/console.h"
#include "host/console/cp437.h"
#include "host/dos_file.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/program.h"
#include "records/board_files.h"

namespace morvane::convert {
namespace {

// Exit codes of their own: the sysop declined at the question (as SETUP's decline), and
// a RENEGADE.DAT of another version.
constexpr int kDeclinedExitCode = 10;
constexpr int kNotRenegade1005ExitCode = 11;

void WriteLines(host::Console& console, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) console.WriteLn(line);
}

void ShowOpeningScreen(host::Console& console) {
  WriteLines(console, {
                          "",
                          kBanner,
                          "Copyright (c) the Morvane BBS project.",
                          "Part of the Morvane BBS maintenance programs; all rights reserved.",
                          "",
                          "Conversion Module for USERS.DAT - USERS.IDX - MBASES.DAT - FBASES.DAT",
                          "",
                          "Run this utility from your RENEGADE directory!",
                          "",
                          "Please read the R2M.DOC that came with this archive",
                          "carefully.  It will explain what can and cannot be converted",
                          "with this utility",
                          "",
                      });
}

bool AskToContinue(host::Console& console) {
  console.Write("Do you wish to continue? [Y/N] :");
  // The answer converts the board's files: only a key typed once it is asked counts.
  console.DropTypedAhead();
  const std::uint8_t key = console.ReadKeyPress().code;
  console.WriteLn();
  return key == 'Y' || key == 'y';
}

// Reads record 0 of RENEGADE.DAT; a file that is not there gives the open's DOS error.
// One that is there but cannot be opened (an I/O error, no regular file) or is shorter
// than one record is a run-time error.
host::Status ReadRenegadeConfig(RenegadeConfigRecord& config) {
  constexpr std::string_view kName = records::kRenegadeConfigFileName;
  auto file = RenegadeConfigFile::TryOpen(kName, host::OpenMode::kRead);
  if (!file && !host::IsNotThere(file.error())) {
    throw host::RunTimeError(file.error(), "open " + std::string(kName), std::string(kName));
  }
  if (!file) return host::Failed{file.error()};
  // Another layout of the file is another version of Renegade, whose other files differ
  // too: nothing of such a board is converted.
  if (const std::uint64_t size = file->File().Size(); size != sizeof(RenegadeConfigRecord)) {
    throw host::RunRefused("this is not a Renegade 10.05 board: RENEGADE.DAT is " +
                               std::to_string(size) + " bytes, 10.05's is " +
                               std::to_string(sizeof(RenegadeConfigRecord)),
                           kNotRenegade1005ExitCode);
  }
  file->Read(0, config);
  file->Close();
  return {};
}

// "3 users", "1 file base".
std::string Counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// `converted` is what the run converted, or nothing when the sysop answered no;
// `board` the board it went into with --into, or nothing.
void ShowClosingScreen(host::Console& console, const ConversionCounts* converted,
                       const TargetBoard* board) {
  console.ClrScr();
  // The conversion's own lines are gone with the clear: how much was converted stays
  // on the closing screen, and so in the transcript.
  if (converted != nullptr) {
    console.WriteLn();
    console.WriteLn("R2M converted " + Counted(converted->users, "user", "users") + ", " +
                    Counted(converted->messageBases, "message base", "message bases") + " and " +
                    Counted(converted->fileBases, "file base", "file bases") + ".");
  }
  if (board != nullptr && converted != nullptr) {
    WriteLines(console, {
                            "",
                            "The users, message boards and file boards are now in your Morvane",
                            "board, in the data directory",
                        });
    console.WriteLn(board->dataFolder);
    WriteLines(console,
               {
                   "(its FBOARDS.DAT kept your private file board).  R2M's own copies",
                   "stay in your Renegade /DATA/ directory, the Renegade files as they were.",
                   "",
               });
  } else {
    // The first paragraph names the files the conversion really writes: the Renegade
    // files are left as they are, so there is nothing to rename back.
    WriteLines(console,
               {
                   "",
                   "The conversion writes USERS.MVD, USERS.NEX, MBOARDS.DAT and FBOARDS.DAT",
                   "into your Renegade /DATA/ directory.  Copy USERS.MVD into your Morvane",
                   "/DATA/ directory as USERS.DAT and USERS.NEX as USERS.IDX; MBOARDS.DAT",
                   "keeps its name.  The Renegade USERS.DAT and USERS.IDX stay as they were.",
                   "",
                   // Moving FBOARDS.DAT in would replace the board's private file
                   // board, its record 0, with the empty one of the conversion.
                   "Or run R2M --into HOME (HOME: your Morvane home directory, C:\\BBS):",
                   "it puts all four in and keeps the private file board of your FBOARDS.DAT.",
                   "",
               });
  }
  WriteLines(console, {
                          "Not EVERYTHING will convert from Renegade, such as some flags and",
                          "Subscription Level Settings in the USERS.DAT.",
                          "",
                          "Thank you for trying the Morvane BBS!",
                          "",
                          "",
                      });
  console.WriteLn("Press any key...");
  (void)console.ReadLine();
  WriteLines(console, {
                          "Support for R2M and the Morvane BBS:",
                          "See the README and the R2M manual page for help.",
                          "",
                      });
}

// The lock of the Renegade data directory, named before the conversion writes into it:
// each of the four files is made anew (an existing one emptied), so none may be held
// open by another process.
host::BoardLock LockConversion(const RenegadeConfigRecord& config,
                               const host::BoardAccess& access) {
  const std::string dataPath = config.RenegadeDataPath.Get();
  host::BoardChange change;
  change.program = "R2M";
  change.dataFolder = host::FolderOfFile(dataPath + records::kConvertedUserFileName);
  change.dosScreen = true;
  for (const char* name : {records::kFileBoardsFileName, records::kMessageBoardsFileName,
                           records::kConvertedUserFileName, records::kConvertedUserIndexFileName}) {
    change.replaced.push_back(dataPath + name);
  }
  return host::BeginBoardChange(change, access);
}

// The lock of the board's data folder, for the four files --into replaces there.
host::BoardLock LockImport(const TargetBoard& board, const host::BoardAccess& access) {
  host::BoardChange change;
  change.program = "R2M --into";
  change.dataFolder = board.dataFolder;
  change.home = board.homeFull;
  change.dosScreen = true;
  for (const char* name : {records::kUserFileName, records::kUserIndexFileName,
                           records::kMessageBoardsFileName, records::kFileBoardsFileName}) {
    change.replaced.push_back(board.dataFolder + name);
  }
  return host::BeginBoardChange(change, access);
}

// Puts the conversion into the board, as one entry of its history (so that morvane undo
// takes it back), and names on standard error what the board check of it finds.
void ImportIntoBoard(const TargetBoard& board, const RenegadeConfigRecord& config,
                     const Converter& converter, const ConverterOptions& options) {
  const ConversionCounts& counts = converter.Counts();
  host::BeginHistory({.homeDos = board.homeFull,
                      .program = "R2M",
                      .args = {"--into", options.into.value_or("")},
                      .neededBytes = ImportBytes(config)});
  host::DescribeHistory("a Renegade board's " + Counted(counts.users, "user", "users") + ", " +
                        Counted(counts.messageBases, "message board", "message boards") + " and " +
                        Counted(counts.fileBases, "file board", "file boards") + " put into " +
                        board.dataFolder);
  PutIntoBoard(board, config, converter.MessageFolders());
  host::SealHistory();  // the entry is whole before the closing screen's count line
  const std::vector<std::string> findings = CheckImportedBoard(board);
  const std::string checked =
      "The board check of what R2M put into " + host::Cp437TextToUtf8(board.homeFull);
  host::Warn(checked + (findings.empty() ? " found nothing to mend."
                                         : " found " + Counted(findings.size(), "thing", "things") +
                                               " to mend:"));
  for (const std::string& finding : findings) host::Warn(finding);
}

// Without --into: each message folder the converted boards expect that is not there.
void NameMessageFoldersToMake(const RenegadeConfigRecord& config,
                              const std::vector<MessageFolder>& folders) {
  for (const MessageFolder& folder : folders) {
    if (DosFolderExists(folder.dosPath)) continue;
    host::Warn(host::Cp437TextToUtf8(config.RenegadeDataPath.Get()) + "MBOARDS.DAT record " +
               std::to_string(folder.board) + " (" + host::Cp437TextToUtf8(folder.boardName) +
               "), field MessagePath: the folder \"" + host::Cp437TextToUtf8(folder.dosPath) +
               "\" is not there (Renegade keeps its messages as files in \"" +
               host::Cp437TextToUtf8(config.RenegadeMsgPath.Get()) +
               "\"); make it once, or let R2M --into HOME make it");
  }
}

}  // namespace

int RunConverter(const ConverterOptions& options) {
  host::Console& console = host::Console::Get();
  ShowOpeningScreen(console);
  std::optional<ConversionCounts> converted;
  std::optional<TargetBoard> board;
  if (AskToContinue(console)) {
    RenegadeConfigRecord config{};
    if (const host::Status read = ReadRenegadeConfig(config); !read) {
      WriteLines(console, {
                              "",
                              "You must run this file from the same path as your RENEGADE.DAT",
                              "file.",
                              "",
                          });
      // Nothing was converted: the open's error (2 when the file is not there) tells a
      // script so, as MVFLAGS ends outside a board.
      return read.error();
    }
    // The board to put the results into is found, and both data folders locked, before
    // anything is written.
    if (options.into) board = FindTargetBoard(*options.into, config);
    const host::BoardLock lock = LockConversion(config, options.access);
    host::BoardLock boardLock;
    if (board) boardLock = LockImport(*board, options.access);
    // One entry of the history, in the board it goes into (or the Renegade board's
    // home): the files it makes and those it replaces, kept whole.
    std::vector<std::string> args;
    if (options.into) args = {"--into", *options.into};
    host::BeginHistory({.homeDos = board ? board->homeFull : ".",
                        .program = "R2M",
                        .args = args,
                        .neededBytes = 4 * 1024 * 1024});
    Converter converter(config, console);
    converter.ConvertFileBases();
    converter.ConvertMessageBases();
    converter.ConvertUsers();
    converted = converter.Counts();
    if (board) {
      ImportIntoBoard(*board, config, converter, options);
    } else {
      NameMessageFoldersToMake(config, converter.MessageFolders());
    }
  }
  if (converted) host::SealHistory();  // the history is whole before the success text
  ShowClosingScreen(console, converted ? &*converted : nullptr, board ? &*board : nullptr);
  return converted ? 0 : kDeclinedExitCode;
}

}  // namespace morvane::convert
