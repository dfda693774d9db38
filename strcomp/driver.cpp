#include "strcomp/driver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/command_line.h"
#include "host/console/console.h"
#include "host/dos_file.h"
#include "host/dos_path.h"
#include "host/dos_text.h"
#include "host/failure.h"
#include "host/history.h"
#include "host/program.h"
#include "records/main_config.h"
#include "strcomp/compile.h"
#include "strcomp/export.h"
#include "strcomp/string_table.h"

namespace morvane::strcomp {
namespace {

void ShowBanner(host::Console& console) {
  console.ClrScr();
  console.WriteLn(kBanner);
  console.WriteLn("Copyright (C) 1995 The Morvane BBS Project.  All rights reserved.");
  console.WriteLn();
  console.WriteLn("Compiles STRING#.DAT from MORVSTR#.* text files.");
  console.WriteLn("Extracts MORVSTR#.* from STRING#.DAT files.");
  console.WriteLn();
  console.Delay(300);
}

void ShowUsage(host::Console& console) {
  console.WriteLn();
  console.WriteLn("Usage - MVSTR  (compiles all STRING#.DAT's from *.CTL's");
  console.WriteLn("        MVSTR /EXPORT #  (creates MORVSTR#.CTL from");
  console.WriteLn("                          STRING#.DAT");
  console.WriteLn("                          10 = STRING.DAT  0 = STRING0.DAT");
  console.WriteLn();
}

// Compiles every string set whose control file is there. Gives the exit code: 0 when
// at least one was compiled; the open's error (3, or 15 for an unmapped drive) when the
// data directory is not there; 2 when it is but holds no control file at all.
int CompileAll(StringRun& run) {
  int folderError = 0;
  bool compiled = false;
  for (std::int16_t index = kFirstStringSet; index <= kLastStringSet; ++index) {
    run.controlFileName = ControlFileName(index);
    const std::string path = records::DataFilePath(run.dataPath, run.controlFileName);
    auto file = host::DosFile::TryOpen(path, host::OpenMode::kRead);
    const int error = file.error();
    // A control file that is there but cannot be read (a device, a FIFO, no permission,
    // an I/O error) is not passed over: "All Strings have been updated" would be untrue.
    if (!file && !host::IsNotThere(error)) {
      throw host::RunTimeError(error, "open " + path, path);
    }
    if (!file) {
      // A string set without a control file is left alone, in silence on the screen; a
      // data directory that is not there at all (a forgotten drive mapping, most often)
      // is named once on standard error.
      const bool noFolder =
          error == host::dos_error::kPathNotFound || error == host::dos_error::kInvalidDrive;
      if (noFolder && folderError == 0) {
        host::WarnMissingFolder("the data directory", run.dataPath);
        folderError = error;
      }
      continue;
    }
    run.controlFile = std::move(*file);
    CompileControlFile(run, index);
    compiled = true;
  }
  if (compiled) return 0;
  if (folderError != 0) return folderError;
  std::string line = "MVSTR: no control file (MORVSTR0.CTL to MORVSTR9.CTL, MORVSTR.CTL) in ";
  if (run.dataPath.empty()) {
    line += "the current directory; nothing was compiled.";
  } else {
    line += "the data directory " + run.dataPath + "; nothing was compiled. " +
            host::HostPathNote(run.dataPath);
  }
  host::Warn(std::move(line));
  return host::dos_error::kFileNotFound;
}

// The board lock from the first table written to the end. Every file MVSTR writes is
// replaced (a table written anew, an exported control file), never rewritten in place,
// so none may be held open by the board online.
host::BoardLock LockBoard(const StringRun& run, std::optional<std::int16_t> exported,
                          const host::BoardAccess& access) {
  host::BoardChange change;
  change.program = "MVSTR";
  change.dataFolder =
      host::FolderOfFile(records::DataFilePath(run.dataPath, StringTableName(kLastStringSet)));
  change.home = host::DosNames::Current().CurrentDirectory();
  change.dosScreen = true;
  for (std::int16_t index = kFirstStringSet; index <= kLastStringSet; ++index) {
    if (exported && *exported != index) continue;
    if (exported) {
      change.replaced.push_back(records::DataFilePath(run.dataPath, ControlFileName(index)));
    } else {
      change.replaced.push_back(records::DataFilePath(run.dataPath, StringTableName(index)));
    }
  }
  host::BoardLock lock = host::BeginBoardChange(change, access);
  // The run is one entry of the board's history: every table it replaces is kept there.
  constexpr std::uint64_t kTableBytes = sizeof(records::StringTableRecord);
  host::BeginHistory({.homeDos = ".",
                      .program = "MVSTR",
                      .args = run.historyArgs,
                      .neededBytes = 2 * kTableBytes * (kLastStringSet - kFirstStringSet + 1)});
  return lock;
}

}  // namespace

int RunStringCompiler(std::span<const std::string> parameters, bool exportUtf8,
                      const host::BoardAccess& access) {
  auto& console = host::Console::Get();
  ShowBanner(console);

  records::MainConfigRecord config{};
  if (const host::Status loaded = records::TryLoadMainConfig(config); !loaded) {
    console.WriteLn("ERROR: You must run this from the same directory that MORVANE.DAT");
    console.WriteLn("       resides in.");
    console.WriteLn();
    // Nothing was done: the open's error (2 when the file is not there), as MVFLAGS
    // ends for the same slip, so that a script can tell.
    return loaded.error();
  }
  // The record buffer is big and lives for the whole run: keep it off the stack.
  auto run = std::make_unique<StringRun>(console);
  run->dataPath = config.DataPath.Get();
  const std::string first = parameters.empty() ? std::string() : parameters[0];
  run->firstParameter = first;
  run->historyArgs.assign(parameters.begin(), parameters.end());

  if (first == "?" || first == "/?") {
    ShowUsage(console);
    return 0;
  }
  const bool exporting = first == "/export" || first == "/EXPORT";
  if (exportUtf8 && !exporting) {
    throw host::RunRefused(
        "MVSTR: --utf8 is for /EXPORT; a control file in UTF-8 is compiled as such without it",
        host::kUsageExitCode);
  }
  run->exportUtf8 = exportUtf8;
  if (exporting) {
    if (parameters.size() < 2 || parameters[1].empty()) return 0;
    // Only the low 16 bits of the number name the string set.
    const auto index = static_cast<std::int16_t>(host::TextToNumber(parameters[1]));
    const host::BoardLock lock = LockBoard(*run, index, access);
    ExportControlFile(*run, index);
    run->stringTable.Close();
  }
  host::BoardLock lock;
  if (!exporting) lock = LockBoard(*run, std::nullopt, access);
  const int code = exporting ? 0 : CompileAll(*run);

  host::SealHistory();  // the history is whole before the success text
  console.WriteLn();
  console.WriteLn("All Strings have been updated");
  console.WriteLn();
  return code;
}

}  // namespace morvane::strcomp
