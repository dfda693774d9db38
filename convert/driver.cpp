#include "convert/driver.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "convert/convert_file_bases.h"
#include "convert/convert_message_bases.h"
#include "convert/convert_users.h"
#include "host/console.h"
#include "host/dos_file.h"

namespace morvane::convert {
namespace {

RenegadeConfigRecord renegadeConfig{};

void WriteLines(std::initializer_list<std::string_view> lines) {
  auto& console = host::Console::Get();
  for (std::string_view line : lines) console.WriteLn(line);
}

void ShowOpeningScreen() {
  WriteLines({
      "",
      "RENEGADE v10.05/94+ to MORVANE v8.08.02 Conversion Utility",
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

bool AskToContinue() {
  auto& console = host::Console::Get();
  console.Write("Do you wish to continue? [Y/N] :");
  const std::uint8_t key = console.ReadKeyPress().code;
  console.WriteLn();
  return key == 'Y' || key == 'y';
}

// Reads record 0 of RENEGADE.DAT; false when the file cannot be opened. A file shorter
// than one record is a run-time error.
bool ReadRenegadeConfig() {
  auto file = RenegadeConfigFile::TryOpen("RENEGADE.DAT", host::OpenMode::kRead);
  if (!file) return false;
  file->Read(0, renegadeConfig);
  file->Close();
  return true;
}

void ShowClosingScreen() {
  auto& console = host::Console::Get();
  console.ClrScr();
  // The first paragraph names the files the conversion really writes: the Renegade
  // files are left as they are, so there is nothing to rename back.
  WriteLines({
      "",
      "The conversion writes USERS.MVD, USERS.NEX, MBOARDS.DAT and FBOARDS.DAT",
      "into your Renegade /DATA/ directory.  Copy USERS.MVD into your Morvane",
      "/DATA/ directory as USERS.DAT and USERS.NEX as USERS.IDX; MBOARDS.DAT",
      "and FBOARDS.DAT keep their names.  The Renegade USERS.DAT and USERS.IDX",
      "are left as they were.",
      "",
      "You will then want to move the FBOARDS.DAT and the MBOARDS.DAT into",
      "your Morvane /DATA/ directory.",
      "",
      "Not EVERYTHING will convert from Renegade, such as some flags and",
      "Subscription Level Settings in the USERS.DAT.",
      "",
      "Thank you for trying the Morvane BBS!",
      "",
      "",
  });
  console.WriteLn("Press any key...");
  (void)console.ReadLine();
  WriteLines({
      "Support for R2M and the Morvane BBS:",
      "See the README and the R2M manual page for help.",
      "",
  });
}

}  // namespace

const RenegadeConfigRecord& RenegadeConfig() { return renegadeConfig; }

int RunConverter() {
  ShowOpeningScreen();
  if (AskToContinue()) {
    if (!ReadRenegadeConfig()) {
      WriteLines({
          "",
          "You must run this file from the same path as your RENEGADE.DAT",
          "file.",
          "",
      });
      return 0;
    }
    ConvertFileBases();
    ConvertMessageBases();
    ConvertUsers();
  }
  ShowClosingScreen();
  return 0;
}

}  // namespace morvane::convert
