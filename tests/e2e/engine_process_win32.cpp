// The e2e scenarios' shared helpers: starting the engine, files and folders, building
// installers, running programs, the registry.
#include "engine_process.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace install {

// Gives end-to-end scenarios what they need to build an installer, run it and look at what it
// left. Builds meet in BuildEditedProject, which loads a project text, adds the engine's bytes and
// writes the result. Programs run through EngineRun, or with pipes through CaptureOutput and
// FileHolder, where the parent must close its copies of the child's ends. The uninstall-key
// helpers rest on ReadRegistryKey, and removal on ListFolder. Paths of the build host are first
// put in Wine's form: /b/x.exe becomes Z:\b\x.exe.
std::string EnginePath() {
  std::string path = VANTORELL_ENGINE_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A wait of zero only asks whether the process still runs. The handle is closed last because both
// the wait and the termination need it.
EngineRun::~EngineRun() {
  if (process_.handle != nullptr && WaitForSingleObject(process_.handle, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.handle, 99);
  }
  ui_driver::CloseProcess(&process_);
}

bool EngineRun::Start(const std::string& tail) { return StartProgram(EnginePath(), tail); }

// The program is quoted so that a path with spaces stays one argument; the tail is added as it
// stands, so the caller quotes inside it where needed.
bool EngineRun::StartProgram(const std::string& program, const std::string& tail) {
  std::string line = "\"" + program + "\"";
  if (!tail.empty()) line += " " + tail;
  return ui_driver::StartProcess(line, &process_);
}

bool EngineRun::WaitForExit(int timeout_ms, DWORD* exit_code) {
  return ui_driver::WaitForExit(process_.handle, timeout_ms, exit_code);
}

void ScratchFolderTest::SetUp() {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof(temp), temp), 0u);
  // The temporary path already ends with a backslash. Tests of one suite get the same folder name,
  // so a folder that exists is accepted.
  dir_ = std::string(temp) + "vt-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  CreateDirectoryA(dir_.c_str(), nullptr);
}

void ScratchFolderTest::TearDown() {
  // Files go first, because RemoveDirectoryA removes only an empty folder; a file not made through
  // SaveBytes would keep it in place.
  for (const std::string& path : written_) DeleteFileA(path.c_str());
  RemoveDirectoryA(dir_.c_str());
}

std::string ScratchFolderTest::SaveBytes(const std::string& name, const char* data, int length) {
  const std::string path = dir_ + "\\" + name + ".exe";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data, length);
  EXPECT_TRUE(static_cast<bool>(file)) << path;
  // Recorded even after a failed write, so that a partly written file is deleted too.
  written_.push_back(path);
  return path;
}

// --- files and folders ------------------------------------------------------------------------

bool MakeFolders(const std::string& path) {
  // The search starts after the drive's "C:\". For C:\a\b\c the loop makes C:\a and C:\a\b, and
  // the call after it makes the last folder.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
  // The results of the calls above are ignored, as they fail for folders that exist. What is there
  // now decides, and a plain file of that name gives false.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// An empty file gives true with empty text; when the file cannot be opened, *out keeps its old
// content.
bool ReadFileBytes(const std::string& path, std::string* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

std::string ReadFileText(const std::string& path) {
  std::string text;
  ReadFileBytes(path, &text);
  return text;
}

std::string Corrupt(int code) {
  // The double spaces and the \r\n pairs are part of the text and count in an exact comparison.
  return "This installation program is corrupt.  This is usually caused by a faulty download, "
         "but it can also be caused by a virus on your computer.  The installation cannot "
         "proceed.\r\n\r\nDelete the corrupted installer (to prevent caching), then re-download "
         "it.  If the problem persists, check your system for viruses.\r\n\r\nError code: " +
         std::to_string(code);
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing folder gives the same empty list as an empty one. Sorting makes the result independent
// of the file system's order.
std::vector<std::string> ListFolder(const std::string& folder) {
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

void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // A read-only file cannot be deleted, so the attributes are reset before either kind of removal.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileA(path.c_str());
    return;
  }
  // ListFolder has closed its search and returned a complete list by now, so deleting children
  // does not disturb the enumeration. The folder itself can only go after them.
  for (const std::string& name : ListFolder(path)) {
    std::string child = path + "\\" + name;
    // ListFolder marks folders with a final backslash, which is dropped here: "sub\" becomes
    // "sub".
    if (!child.empty() && child.back() == '\\') child.pop_back();
    RemoveTree(child);
  }
  RemoveDirectoryA(path.c_str());
}

bool SetFileWriteTime(const std::string& path, int year, int month, int day) {
  SYSTEMTIME system = {};
  system.wYear = static_cast<WORD>(year);
  system.wMonth = static_cast<WORD>(month);
  system.wDay = static_cast<WORD>(day);
  // Noon keeps the calendar date the same in nearly all time zones when the time is shown as local
  // time. An impossible date fails in the conversion below.
  system.wHour = 12;
  FILETIME time;
  if (!SystemTimeToFileTime(&system, &time)) return false;
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The null leaves the last access time as it is.
  const bool set = SetFileTime(file, &time, nullptr, &time) != FALSE;
  CloseHandle(file);
  return set;
}

int FileWriteYear(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME system;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &system)) {
    return 0;
  }
  return system.wYear;
}

// --- building installers -------------------------------------------------------------------------

bool ReadEngine(core::String* engine) {
  std::string bytes;
  if (!ReadFileBytes(EnginePath(), &bytes)) return false;
  // The length is given because an executable contains zero bytes, which would end a plain C
  // string.
  engine->Assign(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

bool BuildProject(const std::string& toml, const std::string& folder, const std::string& name,
                  std::string* installer, std::string* error, builder::Project* project) {
  // BuildProject uses the edit step just to take a copy. This happens after loading and before
  // building, so *project is filled even when the build then fails.
  const auto keep = [&](builder::Project* p) {
    if (project != nullptr) *project = *p;
  };
  return BuildEditedProject(toml, folder, name, keep, installer, error);
}

bool BuildEditedProject(const std::string& toml, const std::string& folder,
                        const std::string& name,
                        const std::function<void(builder::Project*)>& edit,
                        std::string* installer, std::string* error) {
  builder::Project read;
  if (!builder::LoadProjectText(toml, name + ".toml", folder, &read, error)) return false;
  // The change is made after LoadProjectText has accepted the text. An empty std::function would
  // throw here, so callers must pass a real one.
  edit(&read);
  core::String engine;
  if (!ReadEngine(&engine)) {
    *error = "engine not readable: " + EnginePath();
    return false;
  }
  builder::BuildOutput output;
  if (!builder::BuildInstaller(read, engine, name, nullptr, &output, error)) return false;
  const std::string path = folder + "\\" + name + ".exe";
  // *installer is set only after the output is written, so any failure leaves it unchanged;
  // ProjectFolder's builds then return an empty path.
  if (!builder::WriteBuildOutput(output, path, error)) return false;
  *installer = path;
  return true;
}

ProjectFolder::ProjectFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  path_ = std::string(temp) + "vt-" + name;
  // Clears what an interrupted run may have left. Two live objects with the same name would share
  // one folder, and the second would empty it.
  RemoveTree(path_);
  MakeFolders(path_);
}

ProjectFolder::~ProjectFolder() { RemoveTree(path_); }

std::string ProjectFolder::Add(const std::string& relative, const std::string& bytes) const {
  std::string full = path_ + "\\" + relative;
  // WriteFileBytes looks for folders at backslashes only, so slashes are converted first:
  // "src/a.txt" gets its folder src made.
  for (char& c : full) {
    if (c == '/') c = '\\';
  }
  EXPECT_TRUE(WriteFileBytes(full, bytes)) << full;
  return full;
}

std::string ProjectFolder::Build(const std::string& toml, const std::string& name,
                                 builder::Project* project) const {
  std::string installer, error;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The test
  // goes on, so the caller has to expect an empty path.
  EXPECT_TRUE(BuildProject(toml, path_, name, &installer, &error, project)) << error;
  return installer;
}

std::string ProjectFolder::BuildEdited(const std::string& toml, const std::string& name,
                                       const std::function<void(builder::Project*)>& edit) const {
  std::string installer, error;
  EXPECT_TRUE(BuildEditedProject(toml, path_, name, edit, &installer, &error)) << error;
  return installer;
}

// --- running programs ----------------------------------------------------------------------------

bool RunToExit(const std::string& program, const std::string& tail, int timeout_ms,
               DWORD* exit_code) {
  // A run that times out is terminated by this object's destructor on return.
  EngineRun run;
  if (!run.StartProgram(program, tail)) return false;
  return run.WaitForExit(timeout_ms, exit_code);
}

bool CaptureOutput(const std::string& command_line, int timeout_ms, std::string* output,
                   DWORD* exit_code) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // The pipe's ends are both created inheritable; this leaves the child only the end it writes to.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof(startup));
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION info;
  // CreateProcessA takes a writable command line, hence the copy with its own terminating zero.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  const bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info) != 0;
  // Reading ends only when no write handle is left open. With this copy open, the loop below would
  // never see the end.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(info.hThread);
  output->clear();
  char buffer[4096];
  DWORD got = 0;
  // The output is drained before the wait, since a child that fills the pipe would block in its
  // write and not end.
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

bool WaitForMessageBox(DWORD pid, const std::string& caption, int timeout_ms, std::string* text,
                       ui_driver::Window* box) {
  constexpr int kMessageBoxTextId = 0xFFFF;  // the static control that holds a box's text
  if (!ui_driver::WaitForWindow(pid, caption, timeout_ms, box)) return false;
  const ui_driver::Control* control = ui_driver::FindControl(*box, kMessageBoxTextId);
  // A window with the right caption but without the text control does not count as a message box.
  if (control == nullptr) return false;
  *text = control->text;
  return true;
}

bool AnswerMessageBox(const ui_driver::Window& box, int button, int timeout_ms) {
  if (!ui_driver::PressButton(box, button)) return false;
  const DWORD start = GetTickCount();
  while (IsWindow(box.handle)) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (static_cast<int>(GetTickCount() - start) >= timeout_ms) return false;
    Sleep(20);
  }
  return true;
}

std::string ToolPath(const std::string& name) {
  std::string path = std::string(VANTORELL_TOOLS_DIR) + "/" + name;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The two pipes carry a small protocol: the holder reports a line starting with "ready" on its
// output, and the end of its input tells it to let go.
bool FileHolder::Hold(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE child_input = nullptr, child_output = nullptr, output = nullptr;
  if (!CreatePipe(&child_input, &input_, &inherit, 0)) return false;
  if (!CreatePipe(&output, &child_output, &inherit, 0)) return false;
  // If the holder, or a program started later with inherited handles, had a copy of this end,
  // closing ours in Release would not end the holder's input.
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
  // With our copy closed, a holder that dies without a word ends the read loop instead of leaving
  // it waiting.
  CloseHandle(child_output);
  if (!started) {
    CloseHandle(output);
    return false;
  }
  CloseHandle(info.hThread);
  // Stored before the answer is read, so Release also ends a holder that did not report success.
  process_ = info.hProcess;
  std::string said;
  char buffer[64];
  DWORD got = 0;
  // A line may arrive in pieces, such as "rea" and then "dy", so reading goes on until the line
  // break.
  while (said.find('\n') == std::string::npos &&
         ReadFile(output, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    said.append(buffer, got);
  }
  CloseHandle(output);
  // Searching backwards from position 0 matches only at the start: "ready" passes, "not ready"
  // does not.
  return said.rfind("ready", 0) == 0;
}

void FileHolder::Release() {
  // The input must close before the wait, as this is what makes the holder end. Both handles are
  // set to null, so a second call, such as the destructor's, does nothing.
  if (input_ != nullptr) CloseHandle(input_);
  input_ = nullptr;
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
    CloseHandle(process_);
  }
  process_ = nullptr;
}

EvidenceOnFailure::~EvidenceOnFailure() {
  // The texts were handed over at construction, so they show the state at that moment, not at the
  // time of the failure.
  if (!::testing::Test::HasFailure()) return;
  for (const auto& text : texts_) {
    std::printf("----- %s -----\n%s\n", text.first.c_str(), text.second.c_str());
  }
  std::fflush(stdout);
}

// --- registry ------------------------------------------------------------------------------------

std::string RegistryValue::Text() const {
  // Zeros inside the text stay, so the parts of a multi-string remain separated; only those at the
  // end go.
  std::string text = data;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

DWORD RegistryValue::Number() const {
  DWORD value = 0;
  // The copy is limited to the bytes present and the rest of value is already zero: bytes 01 02
  // give 0x0201, or 513.
  std::memcpy(&value, data.data(), std::min<size_t>(data.size(), sizeof(value)));
  return value;
}

std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  // The first call only measures. As the length is explicit, zeros within the text are converted
  // like other characters and no terminator is added.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

bool ReadRegistryKey(HKEY root, const std::string& key, std::vector<RegistryValue>* out) {
  HKEY opened = nullptr;
  out->clear();
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // Set anew on each pass, since the call replaces it with the length of the name found. The
    // buffer holds the longest value name the registry allows, 16383 characters and a zero.
    DWORD name_length = sizeof(name) / sizeof(name[0]);
    DWORD type = 0, size = 0;
    if (RegEnumValueW(opened, i, name, &name_length, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string bytes(size, '\0');
    DWORD got = size;
    // The enumeration gave only name, type and size; the data comes with this second call. A value
    // without data has no buffer to point to, hence the null.
    RegQueryValueExW(opened, name, nullptr, &type,
                     reinterpret_cast<BYTE*>(bytes.empty() ? nullptr : &bytes[0]), &got);
    bytes.resize(got);
    RegistryValue value;
    value.name = Narrow(name, static_cast<int>(name_length));
    value.type = type;
    // Text arrives as two-byte characters: "ab" with its zero is 6 bytes, so 3 characters. The
    // stored zero stays in data until Text() drops it.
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

// The comparison is case-sensitive, unlike the registry's own lookup. The result points into
// values and is valid only while that vector lives unchanged.
const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const std::string& name) {
  for (const RegistryValue& value : values) {
    if (value.name == name) return &value;
  }
  return nullptr;
}

std::string RegQuery(const std::string& key) {
  std::string output;
  DWORD code = 1;
  if (!CaptureOutput("reg.exe query \"" + key + "\" /s", 30000, &output, &code) || code != 0) {
    return std::string();
  }
  return output;
}

std::string UninstallKey(const std::string& uninstall_name) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + uninstall_name;
}

// A missing key, a missing value and an empty value all give the same empty text.
std::string UninstallValue(const std::string& uninstall_name, const std::string& value_name) {
  std::vector<RegistryValue> values;
  if (!ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(uninstall_name), &values)) return "";
  const RegistryValue* value = FindValue(values, value_name);
  return value == nullptr ? "" : value->Text();
}

std::string UninstallerPath(const std::string& uninstall_name) {
  const std::string command = UninstallValue(uninstall_name, "UninstallString");
  if (command.size() < 2 || command[0] != '"') return "";
  const size_t end = command.find('"', 1);
  // For "ab" /x in the registry, the closing quote is at 3 and the two characters from 1 are
  // taken, giving ab. A command without a leading quote gives an empty path.
  return end == std::string::npos ? "" : command.substr(1, end - 1);
}

// A key without values still counts as existing, because only opening it decides.
bool ProductKeyExists(const std::string& uninstall_name) {
  std::vector<RegistryValue> values;
  return ReadRegistryKey(HKEY_LOCAL_MACHINE, UninstallKey(uninstall_name), &values);
}

bool WaitUntilGone(const std::string& path, int timeout_ms) {
  // Time is counted in sleeps of 250 ms: with a limit of 600 it checks at about 0, 250 and 500,
  // and the return checks once more at 750.
  for (int waited = 0; waited < timeout_ms; waited += 250) {
    if (!PathExists(path)) return true;
    Sleep(250);
  }
  return !PathExists(path);
}

std::string UnixPath(const std::string& path) {
  using ToUnixFn = char*(CDECL*)(const WCHAR*);
  auto to_unix = reinterpret_cast<ToUnixFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Windows itself has no such export, so the lookup gives null there.
  if (to_unix == nullptr) return std::string();
  WCHAR wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) return std::string();
  char* unix_path = to_unix(wide);
  if (unix_path == nullptr) return std::string();
  std::string result(unix_path);
  // Wine allocates the returned path on the process heap and leaves it to the caller to free.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

std::string IconFile(const std::vector<int>& sizes) {
  // ICO files store numbers low byte first, so 0x0128 is written as 28 01; put32 writes its low
  // half first for the same reason.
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
    // The size is added to the colour so that images can be told apart: size 16 gives 0xFF20A050,
    // size 48 gives 0xFF20A070.
    for (int i = 0; i < size * size; ++i) put32(&image, 0xFF20A040u + static_cast<uint32_t>(size));
    // Mask rows have one bit per pixel and are padded to 4 bytes: size 48 needs 8 bytes a row, 384
    // in all. Zero bits mask nothing out.
    image.append(static_cast<size_t>(size * ((size + 31) / 32) * 4), '\0');  // mask rows
    images.push_back(image);
  }
  std::string file;
  put16(&file, 0);
  put16(&file, 1);
  put16(&file, static_cast<int>(sizes.size()));
  // Images start after the 6-byte header and one 16-byte entry each. For sizes 16 and 32 the first
  // is at 38 and, being 40 + 1024 + 64 = 1128 bytes long, puts the second at 1166.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each; 256 is stored as 0, which the format reads as 256.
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
  // The images must follow in the order in which their offsets were counted.
  for (const std::string& image : images) file += image;
  return file;
}

}  // namespace install
