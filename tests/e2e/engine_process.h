// Starting the engine under test from an e2e scenario.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ui_driver.h"

namespace install {

// The engine's path as Wine sees it: the build's host path on drive Z:.
inline std::string EnginePath() {
  std::string path = VANTORELL_ENGINE_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// One run of the engine. A run that is still going when the object is destroyed (a failed
// scenario) is terminated, so that no engine outlives its test.
class EngineRun {
 public:
  EngineRun() = default;
  ~EngineRun() {
    if (process_.handle != nullptr && WaitForSingleObject(process_.handle, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.handle, 99);
    }
    ui_driver::CloseProcess(&process_);
  }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // Starts the engine with the command-line tail (the text after the program's name).
  bool Start(const std::string& tail) { return StartProgram(EnginePath(), tail); }
  // Starts another copy of the engine, such as an installer a test made, in the same way.
  bool StartProgram(const std::string& program, const std::string& tail) {
    std::string line = "\"" + program + "\"";
    if (!tail.empty()) line += " " + tail;
    return ui_driver::StartProcess(line, &process_);
  }
  // Waits for the end of the run; true with its exit code when it ended within timeout_ms.
  bool WaitForExit(int timeout_ms, DWORD* exit_code) {
    return ui_driver::WaitForExit(process_.handle, timeout_ms, exit_code);
  }
  DWORD id() const { return process_.id; }
  HANDLE handle() const { return process_.handle; }

 private:
  ui_driver::Process process_;
};

// A fixture with a folder of the test's own under the temporary folder (named after the suite);
// the files saved through it and the folder go at the end of the test.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof(temp), temp), 0u);
    dir_ = std::string(temp) + "vt-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    CreateDirectoryA(dir_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::string& path : written_) DeleteFileA(path.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  // Writes bytes to name + ".exe" in the folder; returns the path.
  template <typename Bytes>
  std::string Save(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ + "\\" + name + ".exe";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.Text(), bytes.Length());
    EXPECT_TRUE(static_cast<bool>(file)) << path;
    written_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> written_;
};

}  // namespace install
