// Starting the engine under test from an e2e scenario, and the helpers that scenarios share:
// building an installer from a project text, running a program to its end, reading files and
// folders, reading the registry (in-process and through the system's reg tool) and answering
// message boxes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "builder/project.h"
#include "ui_driver.h"

namespace install {

// The engine's path as Wine sees it: the build's host path on drive Z:.
std::string EnginePath();

// One run of the engine. A run that is still going when the object is destroyed (a failed
// scenario) is terminated, so that no engine outlives its test.
class EngineRun {
 public:
  EngineRun() = default;
  ~EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // Starts the engine with the command-line tail (the text after the program's name).
  bool Start(const std::string& tail);
  // Starts another copy of the engine, such as an installer a test made, in the same way.
  bool StartProgram(const std::string& program, const std::string& tail);
  // Waits for the end of the run; true with its exit code when it ended within timeout_ms.
  bool WaitForExit(int timeout_ms, DWORD* exit_code);
  DWORD id() const { return process_.id; }
  HANDLE handle() const { return process_.handle; }

 private:
  ui_driver::Process process_;
};

// A fixture with a folder of the test's own under the temporary folder (named after the suite);
// the files saved through it and the folder go at the end of the test.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes bytes (anything with Text() and Length(), such as core::String) to name + ".exe" in
  // the folder; returns the path.
  template <typename Bytes>
  std::string Save(const std::string& name, const Bytes& bytes) {
    return SaveBytes(name, bytes.Text(), bytes.Length());
  }
  // Save over the length bytes at data; a failed write fails the test.
  std::string SaveBytes(const std::string& name, const char* data, int length);

  std::string dir_;
  std::vector<std::string> written_;
};

// --- files and folders ------------------------------------------------------------------------

// Creates the folder and every missing parent; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// Writes bytes to path (replacing it), creating its folder first; true on success.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// The whole file, or false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string* out);

// The whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

// The corrupt-installer message with its error code, in the engine's own English.
std::string Corrupt(int code);

// True when a file or folder exists at path.
bool PathExists(const std::string& path);

// The names in a folder (no "." and ".."), sorted; folders end with a backslash.
std::vector<std::string> ListFolder(const std::string& folder);

// Removes a file or a folder with all it holds (attributes cleared first).
void RemoveTree(const std::string& path);

// Sets the file's last write time (and creation time) to noon UTC of the date; true on success.
bool SetFileWriteTime(const std::string& path, int year, int month, int day);

// The year of the file's last write time (UTC), or 0 when it cannot be read.
int FileWriteYear(const std::string& path);

// --- building installers -------------------------------------------------------------------------

// The engine's bytes, read once per call; false when the engine cannot be read.
bool ReadEngine(core::String* engine);

// Builds an installer from a project text (docs/project-file.md) whose relative source paths are
// taken against folder, and writes it (with any volumes) to folder\name.exe. On success fills
// *installer with its path and, when asked, *project with the project as read; false with *error
// set otherwise.
bool BuildProject(const std::string& toml, const std::string& folder, const std::string& name,
                  std::string* installer, std::string* error,
                  builder::Project* project = nullptr);
// The same with edit applied to the project as read before it is built: a way to make payloads
// that the builder's own checks would refuse (a translation with stray conversions, say).
bool BuildEditedProject(const std::string& toml, const std::string& folder,
                        const std::string& name,
                        const std::function<void(builder::Project*)>& edit,
                        std::string* installer, std::string* error);

// A folder for one scenario under the temporary folder: source files of a project are written
// into it and the installers built there; it is removed with all it holds at the end.
class ProjectFolder {
 public:
  // Makes the folder "vt-" + name under the temporary folder, emptied first.
  explicit ProjectFolder(const std::string& name);
  ~ProjectFolder();
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes a source file at a path relative to the folder; returns its full path.
  std::string Add(const std::string& relative, const std::string& bytes) const;
  // Builds the project text into name.exe here; returns the installer's path (empty after a
  // failed build, which fails the test).
  std::string Build(const std::string& toml, const std::string& name,
                    builder::Project* project = nullptr) const;
  // The same through BuildEditedProject.
  std::string BuildEdited(const std::string& toml, const std::string& name,
                          const std::function<void(builder::Project*)>& edit) const;

 private:
  std::string path_;
};

// --- running programs ----------------------------------------------------------------------------

// Runs program with the command-line tail and waits for its end; true with its exit code when it
// ended within timeout_ms (a run still going then is terminated).
bool RunToExit(const std::string& program, const std::string& tail, int timeout_ms,
               DWORD* exit_code);

// Runs a console command line with its standard output and error captured; true with the output
// and the exit code when it ended within timeout_ms.
bool CaptureOutput(const std::string& command_line, int timeout_ms, std::string* output,
                   DWORD* exit_code = nullptr);

// Waits for a message box of process pid whose caption is caption; fills *text with its message
// and *box with the box. False when none appears within timeout_ms.
bool WaitForMessageBox(DWORD pid, const std::string& caption, int timeout_ms, std::string* text,
                       ui_driver::Window* box);

// Presses the box's button and waits until the box is gone. A box that the engine shows next
// may have the same caption: looked for while the pressed one is still closing, the pressed one
// would be found again.
bool AnswerMessageBox(const ui_driver::Window& box, int button, int timeout_ms = 60000);

// The path of a test-only program of tests/tools as Wine sees it.
std::string ToolPath(const std::string& name);

// Keeps a file open with share mode 0 in a second process (tests/tools holdfile), as a running
// program keeps its file, until Release or the end of the object.
class FileHolder {
 public:
  FileHolder() = default;
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Starts the holder on path (made when missing); true once it holds the file.
  bool Hold(const std::string& path);
  // Lets the file go: closes the holder's standard input and waits for its end.
  void Release();

 private:
  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
};

// Prints the named texts (file contents, registry exports) once at its end when the test has
// failed by then, as the evidence of what the installation left.
class EvidenceOnFailure {
 public:
  explicit EvidenceOnFailure(std::vector<std::pair<std::string, std::string>> texts)
      : texts_(std::move(texts)) {}
  ~EvidenceOnFailure();

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
};

// --- registry ------------------------------------------------------------------------------------

struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;  // texts in the ANSI code page, other types as their raw bytes
  // The data as a text without terminating zeros.
  std::string Text() const;
  // The data's first four bytes as a number (missing bytes count as zeros).
  DWORD Number() const;
};

// A wide text of length characters in the ANSI code page; empty when length is not positive.
std::string Narrow(const wchar_t* text, int length);

// The values of a key in the order the registry enumerates them, read through the wide calls (the
// registry's own form); false when the key is missing.
bool ReadRegistryKey(HKEY root, const std::string& key, std::vector<RegistryValue>* out);

// The value named name among values, or null.
const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const std::string& name);

// The export of a key with its subkeys by the system's reg tool ("reg query KEY /s"), as a person
// would look at it; empty when the tool failed (for example, a missing key).
std::string RegQuery(const std::string& key);

// The product's uninstall key below HKEY_LOCAL_MACHINE.
std::string UninstallKey(const std::string& uninstall_name);

// A value of the product's uninstall key; empty when it is missing.
std::string UninstallValue(const std::string& uninstall_name, const std::string& value_name);

// True when the product's uninstall key exists.
bool ProductKeyExists(const std::string& uninstall_name);

// The uninstaller's path: the quoted program of the key's "UninstallString" (empty when there
// is none).
std::string UninstallerPath(const std::string& uninstall_name);

// Waits until the path is gone (the self-deleting batch works after the uninstaller ended); true
// when it went within timeout_ms.
bool WaitUntilGone(const std::string& path, int timeout_ms);

// The Unix path of a Windows path, through Wine's own export; empty when not under Wine.
std::string UnixPath(const std::string& path);

// A small ICO file: one 32-bit image per size, each a plain square of one colour.
std::string IconFile(const std::vector<int>& sizes);

}  // namespace install
