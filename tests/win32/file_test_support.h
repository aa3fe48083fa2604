// Helpers of the file-layer tests under Wine: a scratch directory per test, and a second process
// (tests/tools/holdfile) that keeps a file locked.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "core/file.h"
#include "core/path.h"

namespace core {

// Failure messages show a String as its text.
static inline void PrintTo(const String& text, std::ostream* out) {
  *out << '"' << text.Text() << '"';
}

namespace file_test {

// A fresh directory in the temporary directory, deleted with all it holds afterwards. The test
// runs with it as the current directory, so that a file made under a bare name (a folder path
// that came out empty) lands in it and goes with it.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = JoinPath(TempDirectory(),
                    String::Formatted("vt-file-%lu-%d", GetCurrentProcessId(), ++counter));
    ASSERT_TRUE(CreateDirectories(dir_));
    outer_dir_ = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir_));
  }
  void TearDown() override {
    // The current directory cannot be removed: go back to the one the test started in first.
    if (!outer_dir_.IsEmpty()) SetCurrentDirectory(outer_dir_);
    if (DirectoryExists(dir_)) DeleteTree(dir_, 0);
  }
  // A path inside the scratch directory.
  String Path(const char* name) const { return JoinPath(dir_, name); }
  // Writes a file with the given text (and creates its directories).
  void Make(const char* name, const char* text) const {
    const String path = Path(name);
    ASSERT_TRUE(CreateDirectories(DirectoryPart(path)));
    ASSERT_EQ(0, SaveFile(path, text, kToZero)) << path.Text();
  }
  String Load(const char* name) const {
    String text;
    LoadFile(Path(name), &text);
    return text;
  }

  String dir_;
  String outer_dir_;  // the current directory before SetUp
};

// The first letter from P on that names no drive; 0 when all do.
inline char MissingDrive() {
  for (char letter = 'P'; letter <= 'Y'; ++letter) {
    if (!DriveExists(letter)) return letter;
  }
  return 0;
}

// Runs a shell script on the host (Wine starts Unix programs too) and waits until it has created
// the marker file (a host path) that it is asked to touch last; false when that does not happen
// within a few seconds. Used where only the host can set a situation up (a link, an immutable
// file), since Wine does not wait on a Unix process.
inline bool RunOnHost(const String& script, const String& host_marker) {
  String command("Z:\\bin\\sh -c \"");
  command.Append(script);
  command.AppendFormat(" && touch '%s'\"", host_marker.Text());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.Data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const String marker = String("Z:") + host_marker;
  for (int i = 0; i < 100; ++i) {
    if (GetFileAttributesA(marker.Text()) != INVALID_FILE_ATTRIBUTES) {
      DeleteFileA(marker.Text());
      return true;
    }
    Sleep(50);
  }
  return false;
}

// A host directory of its own in the build tree (a real disk, where the host can set flags that
// Wine maps to denied access), removed on the host afterwards.
class HostDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_dir_ = String::Formatted(VANTORELL_TOOLS_DIR "/vt-file-host-%lu", GetCurrentProcessId());
    dir_ = String("Z:") + host_dir_;
    ASSERT_TRUE(RunOnHost(String::Formatted("rm -rf '%s' && mkdir -p '%s'", host_dir_.Text(),
                                            host_dir_.Text()),
                          host_dir_ + ".ready"));
  }
  void TearDown() override {
    RunOnHost(String::Formatted("chattr -R -i '%s' 2>/dev/null; rm -rf '%s'", host_dir_.Text(),
                                host_dir_.Text()),
              host_dir_ + ".gone");
  }
  // The Windows path of a name in the directory, and its host path.
  String Path(const char* name) const { return dir_ + "\\" + name; }
  String HostPath(const char* name) const { return host_dir_ + "/" + name; }

  String host_dir_;
  String dir_;
};

// The holdfile helper holding a file with share mode 0 until Release (or its time limit).
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Starts the helper on path and waits for its "ready"; milliseconds < 0 holds without limit.
  bool Start(const String& path, int milliseconds = -1) {
    String program(VANTORELL_TOOLS_DIR "/holdfile.exe");
    // The tools directory is a host path: Wine reaches it through drive Z:.
    if (program.StartsWith('/')) program.Insert(0, "Z:");
    String command = String::Formatted("\"%s\" \"%s\"", program.Text(), path.Text());
    if (milliseconds >= 0) command.AppendFormat(" %d", milliseconds);

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr, out_read = nullptr;
    if (!CreatePipe(&child_in, &input_, &inherit, 0)) return false;
    if (!CreatePipe(&out_read, &child_out, &inherit, 0)) return false;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessA(nullptr, command.Data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started) {
      CloseHandle(out_read);
      return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    String said;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(out_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') said.AppendChar(c);
    CloseHandle(out_read);
    said.TrimRight();
    return said.Equals("ready");
  }

  // Closes the helper's standard input and waits until it has let the file go.
  void Release() {
    if (input_ != nullptr) {
      CloseHandle(input_);
      input_ = nullptr;
    }
    if (process_ != nullptr) {
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
      process_ = nullptr;
    }
  }

  // Waits until the helper ends by itself (its time limit).
  bool WaitForExit(DWORD milliseconds) {
    return process_ != nullptr && WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
};

}  // namespace file_test
}  // namespace core
