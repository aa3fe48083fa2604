// The UI driver over the Win32 window and control messages.
#include "ui_driver.h"
#include "core/win32.h"

#include <tlhelp32.h>

#include <cstdio>

namespace ui_driver {
namespace {

// A target that hangs must not hang the driver: every message to it has a time limit.
constexpr UINT kMessageTimeoutMs = 2000;

// length counts UTF-16 units without a terminator. Zero or less gives an empty string, which also
// covers callers passing on the 0 of a failed call.
std::string ToUtf8(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

// Returns the target's answer, or 0 when the message failed or timed out. That 0 looks like a
// genuine answer of 0, so callers that must tell them apart pass ok.
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool* ok = nullptr) {
  DWORD_PTR result = 0;
  LRESULT sent = SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                                     kMessageTimeoutMs, &result);
  if (ok != nullptr) *ok = sent != 0;
  return static_cast<LRESULT>(result);
}

std::string ClassOf(HWND window) {
  wchar_t name[256];
  int length = GetClassNameW(window, name, 256);
  return ToUtf8(name, length);
}

// The text through WM_GETTEXT, which the system marshals across processes (GetWindowText does
// not ask a window of another process for the text of a control).
std::string TextOf(HWND window) {
  int length = static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
  if (length <= 0) return std::string();
  std::wstring buffer(length + 1, L'\0');
  // WM_GETTEXT takes a buffer size that includes the terminator, hence length + 1. The reported
  // length may be larger than the real text, so the count copied decides how much is converted.
  int got = static_cast<int>(Send(window, WM_GETTEXT, length + 1,
                                  reinterpret_cast<LPARAM>(&buffer[0])));
  return ToUtf8(buffer.c_str(), got);
}

// Folds only the ASCII letters and compares other bytes exactly, so accented letters differing in
// case do not match. The size check comes first, which keeps b[i] in range.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "&&" stands for one '&'; a single '&' marks the next letter as the mnemonic and is dropped.
std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      // Skips the second '&' of the pair, which would otherwise be taken as a new marker.
      // "&&&Open" becomes "&Open": the pair yields one '&' and the third is dropped.
      ++i;
    }
  }
  return out;
}

// The four queries that combo boxes and list boxes both answer under different message numbers, so
// that ReadEntries can serve either.
struct ListKind {
  UINT count, text_length, text, selection;
};
// The values follow the field order of ListKind. SelectEntry also compares against this object's
// address to recognize a combo box.
const ListKind kComboBox = {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL};
const ListKind kListBox = {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL};

// Returns the address of one of the two constants, or null for a class that is no list. ComboLBox
// is the drop-down list of a combo box and answers the list box messages.
const ListKind* ListKindOf(const std::string& class_name) {
  if (EqualsNoCase(class_name, "ComboBox")) return &kComboBox;
  if (EqualsNoCase(class_name, "ListBox") || EqualsNoCase(class_name, "ComboLBox")) {
    return &kListBox;
  }
  return nullptr;
}

void ReadEntries(HWND handle, const ListKind& kind, Control* control) {
  int count = static_cast<int>(Send(handle, kind.count, 0, 0));
  // A count of -1, the error value, skips the loop. Only the first 1000 entries are read, so
  // SelectEntry can find no entry beyond them.
  for (int i = 0; i < count && i < 1000; ++i) {
    int length = static_cast<int>(Send(handle, kind.text_length, i, 0));
    if (length < 0) break;
    std::wstring buffer(length + 1, L'\0');
    int got = static_cast<int>(
        Send(handle, kind.text, i, reinterpret_cast<LPARAM>(&buffer[0])));
    // A failed read still adds an empty entry, which keeps each position equal to the index in the
    // real list; SelectEntry sends that position back.
    control->entries.push_back(ToUtf8(buffer.c_str(), got < 0 ? 0 : got));
  }
  // Both selection messages answer -1 when nothing is selected, the same value the field uses for
  // none.
  control->selected = static_cast<int>(Send(handle, kind.selection, 0, 0));
}

// Takes a snapshot that later changes in the target do not update. IsWindowVisible also looks at
// the parents, so a control in a hidden window reads as not visible.
Control ReadControl(HWND handle) {
  Control control;
  control.handle = handle;
  control.id = GetDlgCtrlID(handle);
  control.class_name = ClassOf(handle);
  control.text = TextOf(handle);
  control.enabled = IsWindowEnabled(handle) != 0;
  control.visible = IsWindowVisible(handle) != 0;
  if (EqualsNoCase(control.class_name, "Button")) {
    // The indeterminate state of a three-state box counts as not checked.
    control.checked = Send(handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  if (const ListKind* kind = ListKindOf(control.class_name)) ReadEntries(handle, *kind, &control);
  return control;
}

BOOL CALLBACK CollectChild(HWND handle, LPARAM param) {
  reinterpret_cast<std::vector<Control>*>(param)->push_back(ReadControl(handle));
  return TRUE;
}

struct TopLevelSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// Only gathers handles; ListWindows sends messages to the windows after the enumeration has ended.
BOOL CALLBACK CollectTopLevel(HWND handle, LPARAM param) {
  auto* search = reinterpret_cast<TopLevelSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(handle, &owner);
  if (owner == search->pid) search->found.push_back(handle);
  return TRUE;
}

// Setting a selection by message does not make the control notify its parent, so the notification
// is posted here. The id goes into the low word and the code into the high word: id 1001 with code
// 1 gives 0x103E9.
void NotifyParent(HWND control, int id, WORD code) {
  HWND parent = GetParent(control);
  if (parent != nullptr) {
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
  }
}

// Judges by the enabled state in the snapshot. True means that the click was queued, not that the
// target has handled it.
bool Press(const Control* control) {
  if (control == nullptr || !control->enabled) return false;
  return PostMessageW(control->handle, BM_CLICK, 0, 0) != 0;
}

}  // namespace

// Fills a local Window and moves it out at the end, so *out stays unchanged when the handle is no
// longer a window.
bool ReadWindow(HWND handle, Window* out) {
  if (!IsWindow(handle)) return false;
  Window window;
  window.handle = handle;
  window.class_name = ClassOf(handle);
  window.caption = TextOf(handle);
  window.visible = IsWindowVisible(handle) != 0;
  window.enabled = IsWindowEnabled(handle) != 0;
  EnumChildWindows(handle, &CollectChild, reinterpret_cast<LPARAM>(&window.controls));
  *out = std::move(window);
  return true;
}

std::vector<Window> ListWindows(DWORD pid) {
  TopLevelSearch search{pid, {}};
  EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  std::vector<Window> windows;
  for (HWND handle : search.found) {
    Window window;
    // A window destroyed since the enumeration is left out.
    if (ReadWindow(handle, &window)) windows.push_back(std::move(window));
  }
  return windows;
}

bool Matches(const Window& window, const std::string& name) {
  return window.class_name == name || window.caption == name;
}

// Looks once before checking the time, so a timeout of 0 means a single look. The time is checked
// only between scans, so a slow target can stretch the wait beyond timeout_ms.
bool WaitForWindow(DWORD pid, const std::string& name, int timeout_ms, Window* out) {
  const DWORD start = GetTickCount();
  for (;;) {
    for (Window& window : ListWindows(pid)) {
      if (window.visible && Matches(window, name)) {
        *out = std::move(window);
        return true;
      }
    }
    // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 0x20, or 32 ms.
    if (static_cast<int>(GetTickCount() - start) >= timeout_ms) return false;
    Sleep(50);
  }
}

// A hidden window counts as gone, and so does one that never existed: both return true on the
// first look.
bool WaitForWindowGone(DWORD pid, const std::string& name, int timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    bool present = false;
    for (const Window& window : ListWindows(pid)) {
      if (window.visible && Matches(window, name)) present = true;
    }
    if (!present) return true;
    if (static_cast<int>(GetTickCount() - start) >= timeout_ms) return false;
    Sleep(50);
  }
}

// Returns the first match when several controls share an id. The pointer leads into
// window.controls and is valid only while that vector lives unchanged.
const Control* FindControl(const Window& window, int id) {
  for (const Control& control : window.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

const Control* FindControl(const Window& window, const std::string& text) {
  // Markers are stripped on both sides, so "&Next" and "Next" find the same control.
  const std::string wanted = WithoutMnemonics(text);
  for (const Control& control : window.controls) {
    if (WithoutMnemonics(control.text) == wanted) return &control;
  }
  return nullptr;
}

bool PressButton(const Window& window, int id) { return Press(FindControl(window, id)); }

bool PressButton(const Window& window, const std::string& text) {
  return Press(FindControl(window, text));
}

bool TypeText(const Window& window, int id, const std::string& text) {
  const Control* control = FindControl(window, id);
  if (control == nullptr || !control->enabled) return false;
  std::wstring wide = FromUtf8(text);
  bool ok = false;
  LRESULT set = Send(control->handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), &ok);
  // ok is false when the target did not answer in time; set is 0 when the control refused the
  // text.
  return ok && set != 0;
}

bool SelectEntry(const Window& window, int id, const std::string& entry) {
  const Control* control = FindControl(window, id);
  if (control == nullptr || !control->enabled) return false;
  const ListKind* kind = ListKindOf(control->class_name);
  if (kind == nullptr) return false;
  int index = -1;
  for (size_t i = 0; i < control->entries.size(); ++i) {
    // Needs an exact, case-sensitive match in the snapshot's entries; among duplicates the first
    // is taken.
    if (control->entries[i] == entry) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) return false;
  const bool combo = kind == &kComboBox;
  bool ok = false;
  LRESULT result = Send(control->handle, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0, &ok);
  // A timeout leaves result at 0, which would pass for a valid answer, so ok is tested as well.
  // The parent is told only after the selection is in place, so its handler can read the new one.
  if (!ok || result == (combo ? CB_ERR : LB_ERR)) return false;
  NotifyParent(control->handle, control->id, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
  return true;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The bytes are taken as unsigned because those of multi-byte UTF-8 characters would be negative
  // as signed char and fall under the 0x20 test; this way they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

std::string HandleText(HWND handle) {
  char text[24];
  // Window handles carry only 32 significant bits even in 64-bit processes, so unsigned long holds
  // them. The value is quoted because JSON has no hexadecimal numbers.
  std::snprintf(text, sizeof(text), "\"0x%lx\"",
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handle)));
  return text;
}

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// "controls" is only the count; ControlJson describes each control in its own object and repeats
// the window's handle to link the two.
std::string WindowJson(const Window& window) {
  return "{\"window\":" + HandleText(window.handle) + ",\"class\":" +
         JsonString(window.class_name) + ",\"caption\":" + JsonString(window.caption) +
         ",\"visible\":" + Bool(window.visible) + ",\"enabled\":" + Bool(window.enabled) +
         ",\"controls\":" + std::to_string(window.controls.size()) + "}";
}

std::string ControlJson(const Window& window, const Control& control) {
  std::string out = "{\"control\":" + HandleText(control.handle) +
                    ",\"window\":" + HandleText(window.handle) +
                    ",\"id\":" + std::to_string(control.id) +
                    ",\"class\":" + JsonString(control.class_name) +
                    ",\"text\":" + JsonString(control.text) +
                    ",\"enabled\":" + Bool(control.enabled) +
                    ",\"visible\":" + Bool(control.visible) +
                    ",\"checked\":" + Bool(control.checked);
  // Only list classes get "selected" and "entries", so a reader must expect both keys to be absent
  // elsewhere.
  if (ListKindOf(control.class_name) != nullptr) {
    out += ",\"selected\":" + std::to_string(control.selected) + ",\"entries\":[";
    for (size_t i = 0; i < control.entries.size(); ++i) {
      if (i > 0) out += ",";
      out += JsonString(control.entries[i]);
    }
    out += "]";
  }
  return out + "}";
}

bool StartProcess(const std::string& command_line, Process* out) {
  std::wstring line = FromUtf8(command_line);
  // CreateProcessW may write into the command line, so it gets a mutable, terminated buffer. With
  // no application name given, the first token of the line names the program.
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  // Closing the thread handle does not affect the running thread. The process handle passes to the
  // caller, who releases it with CloseProcess.
  CloseHandle(info.hThread);
  out->handle = info.hProcess;
  out->id = info.dwProcessId;
  return true;
}

bool WaitForExit(HANDLE process, int timeout_ms, DWORD* exit_code) {
  // A timeout_ms of -1 converts to INFINITE and waits without limit. On a timeout *exit_code is
  // left untouched.
  if (WaitForSingleObject(process, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process, exit_code) != 0;
}

void CloseProcess(Process* process) {
  if (process->handle != nullptr) CloseHandle(process->handle);
  // Clearing the handle makes a second call harmless; the id is kept.
  process->handle = nullptr;
}

std::vector<DWORD> FindProcesses(const std::string& name) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // A failed snapshot gives the same empty list as no match.
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    // szExeFile holds the file name without its directory, so name must be given the same way,
    // extension included.
    if (EqualsNoCase(ToUtf8(entry.szExeFile, static_cast<int>(wcslen(entry.szExeFile))), name)) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return ids;
}

}  // namespace ui_driver
