// Starting the engine under test from an e2e scenario, and the helpers that scenarios share:
// building an installer from a project text, running a program to its end, reading files and
// folders, reading the registry (in-process and through the system's reg tool) and answering
// message boxes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "builder/project.h"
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

// --- files and folders ------------------------------------------------------------------------

// Creates the folder and every missing parent; true when it exists afterwards.
inline bool MakeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Writes bytes to path (replacing it), creating its folder first; true on success.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// The whole file, or false when it cannot be read.
inline bool ReadFileBytes(const std::string& path, std::string* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFileText(const std::string& path) {
  std::string text;
  ReadFileBytes(path, &text);
  return text;
}

// The corrupt-installer message with its error code, in the engine's own English.
inline std::string Corrupt(int code) {
  return "This installation program is corrupt.  This is usually caused by a faulty download, "
         "but it can also be caused by a virus on your computer.  The installation cannot "
         "proceed.\r\n\r\nDelete the corrupted installer (to prevent caching), then re-download "
         "it.  If the problem persists, check your system for viruses.\r\n\r\nError code: " +
         std::to_string(code);
}

inline bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in a folder (no "." and ".."), sorted; folders end with a backslash.
inline std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? name + "\\" : name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes a file or a folder with all it holds (attributes cleared first).
inline void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileA(path.c_str());
    return;
  }
  for (const std::string& name : ListFolder(path)) {
    std::string child = path + "\\" + name;
    if (!child.empty() && child.back() == '\\') child.pop_back();
    RemoveTree(child);
  }
  RemoveDirectoryA(path.c_str());
}

// Sets the file's last write time (and creation time) to a UTC time; true on success.
inline bool SetFileWriteTime(const std::string& path, int year, int month, int day) {
  SYSTEMTIME system = {};
  system.wYear = static_cast<WORD>(year);
  system.wMonth = static_cast<WORD>(month);
  system.wDay = static_cast<WORD>(day);
  system.wHour = 12;
  FILETIME time;
  if (!SystemTimeToFileTime(&system, &time)) return false;
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(file, &time, nullptr, &time) != FALSE;
  CloseHandle(file);
  return set;
}

// The year of the file's last write time (UTC), or 0 when it cannot be read.
inline int FileWriteYear(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME system;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &system)) {
    return 0;
  }
  return system.wYear;
}

// --- building installers -------------------------------------------------------------------------

// The engine's bytes, read once per call.
inline bool ReadEngine(core::String* engine) {
  std::string bytes;
  if (!ReadFileBytes(EnginePath(), &bytes)) return false;
  engine->Assign(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// Builds an installer from a project text (docs/project-file.md) whose relative source paths are
// taken against folder, and writes it (with any volumes) to folder\name.exe. On success fills
// *installer with its path and, when asked, *project with the project as read; false with *error
// set otherwise.
inline bool BuildProject(const std::string& toml, const std::string& folder,
                         const std::string& name, std::string* installer, std::string* error,
                         builder::Project* project = nullptr) {
  builder::Project read;
  if (!builder::LoadProjectText(toml, name + ".toml", folder, &read, error)) return false;
  core::String engine;
  if (!ReadEngine(&engine)) {
    *error = "engine not readable: " + EnginePath();
    return false;
  }
  builder::BuildOutput output;
  if (!builder::BuildInstaller(read, engine, name, nullptr, &output, error)) return false;
  const std::string path = folder + "\\" + name + ".exe";
  if (!builder::WriteBuildOutput(output, path, error)) return false;
  *installer = path;
  if (project != nullptr) *project = read;
  return true;
}

// A folder for one scenario under the temporary folder: source files of a project are written
// into it and the installers built there; it is removed with all it holds at the end.
class ProjectFolder {
 public:
  explicit ProjectFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    path_ = std::string(temp) + "vt-" + name;
    RemoveTree(path_);
    MakeFolders(path_);
  }
  ~ProjectFolder() { RemoveTree(path_); }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes a source file at a path relative to the folder; returns its full path.
  std::string Add(const std::string& relative, const std::string& bytes) const {
    std::string full = path_ + "\\" + relative;
    for (char& c : full) {
      if (c == '/') c = '\\';
    }
    EXPECT_TRUE(WriteFileBytes(full, bytes)) << full;
    return full;
  }
  // Builds the project text into name.exe here; returns the installer's path (empty after a
  // failed build, which fails the test).
  std::string Build(const std::string& toml, const std::string& name,
                    builder::Project* project = nullptr) const {
    std::string installer, error;
    EXPECT_TRUE(BuildProject(toml, path_, name, &installer, &error, project)) << error;
    return installer;
  }

 private:
  std::string path_;
};

// --- running programs ----------------------------------------------------------------------------

// Runs program with the command-line tail and waits for its end; true with its exit code when it
// ended within timeout_ms (a run still going then is terminated).
inline bool RunToExit(const std::string& program, const std::string& tail, int timeout_ms,
                      DWORD* exit_code) {
  EngineRun run;
  if (!run.StartProgram(program, tail)) return false;
  return run.WaitForExit(timeout_ms, exit_code);
}

// Runs a console command line with its standard output and error captured; true with the output
// and the exit code when it ended within timeout_ms.
inline bool CaptureOutput(const std::string& command_line, int timeout_ms, std::string* output,
                          DWORD* exit_code = nullptr) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof(startup));
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info;
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info) != 0;
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(info.hThread);
  output->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    output->append(buffer, got);
  }
  CloseHandle(read_end);
  DWORD code = 0;
  const bool ended = ui_driver::WaitForExit(info.hProcess, timeout_ms, &code);
  if (!ended) TerminateProcess(info.hProcess, 99);
  CloseHandle(info.hProcess);
  if (exit_code != nullptr) *exit_code = code;
  return ended;
}

// Waits for a message box of process pid whose caption is caption; fills *text with its message
// and *box with the box. False when none appears within timeout_ms.
inline bool WaitForMessageBox(DWORD pid, const std::string& caption, int timeout_ms,
                              std::string* text, ui_driver::Window* box) {
  constexpr int kMessageBoxTextId = 0xFFFF;  // the static control that holds a box's text
  if (!ui_driver::WaitForWindow(pid, caption, timeout_ms, box)) return false;
  const ui_driver::Control* control = ui_driver::FindControl(*box, kMessageBoxTextId);
  if (control == nullptr) return false;
  *text = control->text;
  return true;
}

// The path of a test-only program of tests/tools as Wine sees it.
inline std::string ToolPath(const std::string& name) {
  std::string path = std::string(VANTORELL_TOOLS_DIR) + "/" + name;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Keeps a file open with share mode 0 in a second process (tests/tools holdfile), as a running
// program keeps its file, until Release or the end of the object.
class FileHolder {
 public:
  FileHolder() = default;
  ~FileHolder() { Release(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Starts the holder on path (made when missing); true once it holds the file.
  bool Hold(const std::string& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE child_input = nullptr, child_output = nullptr, output = nullptr;
    if (!CreatePipe(&child_input, &input_, &inherit, 0)) return false;
    if (!CreatePipe(&output, &child_output, &inherit, 0)) return false;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_output;
    std::string command = "\"" + ToolPath("holdfile.exe") + "\" \"" + path + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    PROCESS_INFORMATION info;
    const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info) != 0;
    CloseHandle(child_input);
    CloseHandle(child_output);
    if (!started) {
      CloseHandle(output);
      return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    std::string said;
    char buffer[64];
    DWORD got = 0;
    while (said.find('\n') == std::string::npos &&
           ReadFile(output, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      said.append(buffer, got);
    }
    CloseHandle(output);
    return said.rfind("ready", 0) == 0;
  }

  // Lets the file go: closes the holder's standard input and waits for its end.
  void Release() {
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    process_ = nullptr;
  }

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
  ~EvidenceOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    for (const auto& text : texts_) {
      std::printf("----- %s -----\n%s\n", text.first.c_str(), text.second.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
};

// --- registry ------------------------------------------------------------------------------------

struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;  // texts in the ANSI code page, other types as their raw bytes
  // The data as a text without terminating zeros, or as a number.
  std::string Text() const {
    std::string text = data;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  DWORD Number() const {
    DWORD value = 0;
    std::memcpy(&value, data.data(), std::min<size_t>(data.size(), sizeof(value)));
    return value;
  }
};

// A wide text in the ANSI code page.
inline std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

// The values of a key in the order the registry enumerates them, read through the wide calls (the
// registry's own form); false when the key is missing.
inline bool ReadRegistryKey(HKEY root, const std::string& key, std::vector<RegistryValue>* out) {
  HKEY opened = nullptr;
  out->clear();
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_length = sizeof(name) / sizeof(name[0]);
    DWORD type = 0, size = 0;
    if (RegEnumValueW(opened, i, name, &name_length, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string bytes(size, '\0');
    DWORD got = size;
    RegQueryValueExW(opened, name, nullptr, &type,
                     reinterpret_cast<BYTE*>(bytes.empty() ? nullptr : &bytes[0]), &got);
    bytes.resize(got);
    RegistryValue value;
    value.name = Narrow(name, static_cast<int>(name_length));
    value.type = type;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
      value.data = Narrow(reinterpret_cast<const wchar_t*>(bytes.data()),
                          static_cast<int>(bytes.size() / sizeof(wchar_t)));
    } else {
      value.data = bytes;
    }
    out->push_back(value);
  }
  RegCloseKey(opened);
  return true;
}

// The value named name among values, or null.
inline const RegistryValue* FindValue(const std::vector<RegistryValue>& values,
                                      const std::string& name) {
  for (const RegistryValue& value : values) {
    if (value.name == name) return &value;
  }
  return nullptr;
}

// The export of a key with its subkeys by the system's reg tool ("reg query KEY /s"), as a person
// would look at it; empty when the tool failed (for example, a missing key).
inline std::string RegQuery(const std::string& key) {
  std::string output;
  DWORD code = 1;
  if (!CaptureOutput("reg.exe query \"" + key + "\" /s", 30000, &output, &code) || code != 0) {
    return std::string();
  }
  return output;
}

// The product's uninstall key below HKEY_LOCAL_MACHINE.
inline std::string UninstallKey(const std::string& uninstall_name) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + uninstall_name;
}

// A value of the product's uninstall key; empty when it is missing.
inline std::string UninstallValue(const std::string& uninstall_name,
                                  const std::string& value_name) {
  std::vector<RegistryValue> values;
  if (!ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(uninstall_name), &values)) return "";
  const RegistryValue* value = FindValue(values, value_name);
  return value == nullptr ? "" : value->Text();
}

inline bool ProductKeyExists(const std::string& uninstall_name) {
  std::vector<RegistryValue> values;
  return ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(uninstall_name), &values);
}

// Waits until the path is gone (the self-deleting batch works after the uninstaller ended).
inline bool WaitUntilGone(const std::string& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 250) {
    if (!PathExists(path)) return true;
    Sleep(250);
  }
  return !PathExists(path);
}

// The Unix path of a Windows path, through Wine's own export; empty when not under Wine.
inline std::string UnixPath(const std::string& path) {
  using ToUnixFn = char*(CDECL*)(const WCHAR*);
  auto to_unix = reinterpret_cast<ToUnixFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return std::string();
  WCHAR wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) return std::string();
  char* unix_path = to_unix(wide);
  if (unix_path == nullptr) return std::string();
  std::string result(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}


// A small ICO file: one 32-bit image per size, each a plain square of one colour.
inline std::string IconFile(const std::vector<int>& sizes) {
  auto put16 = [](std::string* s, int v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::string* s, uint32_t v) {
    put16(s, static_cast<int>(v & 0xFFFF));
    put16(s, static_cast<int>(v >> 16));
  };
  std::vector<std::string> images;
  for (int size : sizes) {
    std::string image;
    put32(&image, 40);  // BITMAPINFOHEADER
    put32(&image, size);
    put32(&image, 2 * size);  // colour and mask halves
    put16(&image, 1);
    put16(&image, 32);
    put32(&image, 0);
    put32(&image, 0);
    for (int i = 0; i < 4; ++i) put32(&image, 0);
    for (int i = 0; i < size * size; ++i) put32(&image, 0xFF20A040u + static_cast<uint32_t>(size));
    image.append(static_cast<size_t>(size * ((size + 31) / 32) * 4), '\0');  // mask rows
    images.push_back(image);
  }
  std::string file;
  put16(&file, 0);
  put16(&file, 1);
  put16(&file, static_cast<int>(sizes.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    file.push_back(static_cast<char>(sizes[i]));
    file.push_back(static_cast<char>(sizes[i]));
    file.push_back(0);  // colour count
    file.push_back(0);  // reserved
    put16(&file, 1);    // planes
    put16(&file, 32);   // bit count
    put32(&file, static_cast<uint32_t>(images[i].size()));
    put32(&file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) file += image;
  return file;
}

}  // namespace install
