// Test fixture: a scratch drive C: with a data directory C:\DATA\, the process's DOS
// view pointed at it, and a console whose transcript the test can read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "strcomp/compile.h"
#include "testsupport/record_bytes.h"
#include "testsupport/scratch_drive.h"

namespace morvane::strcomp {

class ScratchBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(drive_ / "DATA");
    run_ = std::make_unique<StringRun>(world_.Console().Console());
    run_->dataPath = "C:\\DATA\\";
  }

  std::filesystem::path Data(const std::string& name) const { return drive_ / "DATA" / name; }
  void Put(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFileBytes(Data(name), bytes);
  }
  std::string Get(const std::string& name) const { return testsupport::ReadFileBytes(Data(name)); }

  // Opens the string set's control file as the driver does and compiles it.
  void Compile(std::int16_t index) {
    run_->controlFileName = ControlFileName(index);
    run_->controlFile =
        host::DosFile::Open("C:\\DATA\\" + run_->controlFileName, host::OpenMode::kRead);
    CompileControlFile(*run_, index);
  }

  testsupport::ScratchDrive world_;  // drive C: and the console
  const std::filesystem::path& drive_ = world_.Drive();
  const std::string& transcript_ = world_.Transcript();
  std::unique_ptr<StringRun> run_;
};

using testsupport::RecordAt;
using testsupport::RecordBytes;

inline std::string Field(const StringTableRecord& record, std::string_view keyword) {
  const auto field = FindKeyword(keyword);
  EXPECT_TRUE(field.has_value()) << keyword;
  return field ? ReadField(record, *field) : std::string();
}

}  // namespace morvane::strcomp
