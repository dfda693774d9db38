// A scratch DOS world for in-process tests: drive C: is a fresh scratch directory, the
// process's current DOS directory is `home` inside it, and the console writes its
// transcript into a string and reads its keys from one.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "testsupport/string_console.h"
#include "testsupport/testsupport.h"

namespace morvane::testsupport {

class ScratchDrive {
 public:
  // `home` is a path below the drive's root ("BBS", or "" for the root itself).
  explicit ScratchDrive(const std::string& home = "", std::string keys = "");
  ~ScratchDrive();
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  const std::filesystem::path& Drive() const { return drive_.Path(); }
  const std::filesystem::path& Home() const { return home_; }
  const std::string& Transcript() const { return console_.Transcript(); }
  void ClearTranscript() { console_.ClearTranscript(); }
  // A fresh console reading these keys; the transcript goes on.
  void UseKeys(std::string keys) { console_.UseKeys(std::move(keys)); }
  StringConsole& Console() { return console_; }

 private:
  ScratchDir drive_;
  std::filesystem::path home_;
  StringConsole console_;
};

}  // namespace morvane::testsupport
