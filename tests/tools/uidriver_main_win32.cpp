// uidriver: the UI driver as a command for shell-driven scenarios. Prints one JSON object per
// line; exit code 0 on success, 1 when the thing asked for did not happen, 2 on a usage error.
//
//   uidriver list PID                          windows of the process and their controls
//   uidriver wait PID CLASS|CAPTION TIMEOUT_MS  waits for a visible window, then lists it
//   uidriver gone PID CLASS|CAPTION TIMEOUT_MS  waits until no such window is visible
//   uidriver press PID ID|TEXT [WINDOW]         presses a button (BM_CLICK)
//   uidriver type PID ID TEXT [WINDOW]          sets the text of an edit control
//   uidriver select PID ID ENTRY [WINDOW]       selects a list or combo box entry by its text
//   uidriver start COMMAND_LINE                 starts a program, prints its process id
//   uidriver waitexit PID TIMEOUT_MS            waits for a process to end, prints its exit code
//   uidriver pids NAME                          ids of the processes of an executable name
//   uidriver move PID CLASS|CAPTION X Y         moves a visible window (say, a box out of a
//                                               screenshot's way)
//
// WINDOW names a top-level window by class or caption; without it the first visible window
// that has the control is used.
#include "ui_driver.h"
#include "core/win32.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ui_driver::Control;
using ui_driver::Window;

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], size, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Usage() {
  std::fputs("{\"error\":\"usage: uidriver list|wait|gone|move|press|type|select|start|waitexit|pids"
             " ...\"}\n",
             stdout);
  return 2;
}

int Fail(const std::string& what) {
  std::printf("{\"error\":%s}\n", ui_driver::JsonString(what).c_str());
  return 1;
}

void PrintWindow(const Window& window) {
  std::printf("%s\n", ui_driver::WindowJson(window).c_str());
  for (const Control& control : window.controls) {
    std::printf("%s\n", ui_driver::ControlJson(window, control).c_str());
  }
}

// The window that holds the control: the named one, else the first visible one with it.
bool FindTarget(DWORD pid, const std::string& control, const std::string& window_name,
                Window* out) {
  for (Window& window : ui_driver::ListWindows(pid)) {
    if (!window_name.empty() ? !ui_driver::Matches(window, window_name) : !window.visible) {
      continue;
    }
    const Control* found = IsNumber(control)
                               ? ui_driver::FindControl(window, std::atoi(control.c_str()))
                               : ui_driver::FindControl(window, control);
    if (found != nullptr) {
      *out = std::move(window);
      return true;
    }
  }
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage();
  const std::string& command = args[1];
  if (command == "start") {
    ui_driver::Process process;
    if (!ui_driver::StartProcess(args[2], &process)) return Fail("cannot start " + args[2]);
    std::printf("{\"pid\":%lu}\n", static_cast<unsigned long>(process.id));
    ui_driver::CloseProcess(&process);
    return 0;
  }
  if (command == "pids") {
    for (DWORD pid : ui_driver::FindProcesses(args[2])) {
      std::printf("{\"pid\":%lu}\n", static_cast<unsigned long>(pid));
    }
    return 0;
  }
  if (!IsNumber(args[2])) return Usage();
  const DWORD pid = static_cast<DWORD>(std::strtoul(args[2].c_str(), nullptr, 10));
  if (command == "list") {
    for (const Window& window : ui_driver::ListWindows(pid)) PrintWindow(window);
    return 0;
  }
  if (command == "waitexit") {
    if (args.size() < 4) return Usage();
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (process == nullptr) return Fail("no such process");
    DWORD code = 0;
    const bool ended = ui_driver::WaitForExit(process, std::atoi(args[3].c_str()), &code);
    CloseHandle(process);
    if (!ended) return Fail("timeout");
    std::printf("{\"exit\":%lu}\n", static_cast<unsigned long>(code));
    return 0;
  }
  if (args.size() < 4) return Usage();
  if (command == "wait" || command == "gone") {
    const int timeout = args.size() > 4 ? std::atoi(args[4].c_str()) : 10000;
    if (command == "gone") {
      return ui_driver::WaitForWindowGone(pid, args[3], timeout) ? 0 : Fail("timeout");
    }
    Window window;
    if (!ui_driver::WaitForWindow(pid, args[3], timeout, &window)) return Fail("timeout");
    PrintWindow(window);
    return 0;
  }
  if (command == "move") {
    if (args.size() < 6) return Usage();
    Window window;
    if (!ui_driver::WaitForWindow(pid, args[3], 0, &window)) return Fail("no such window");
    const bool moved = SetWindowPos(window.handle, nullptr, std::atoi(args[4].c_str()),
                                    std::atoi(args[5].c_str()), 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
    return moved ? 0 : Fail("cannot move");
  }
  if (command == "press") {
    Window window;
    if (!FindTarget(pid, args[3], args.size() > 4 ? args[4] : "", &window)) {
      return Fail("no such control");
    }
    const bool pressed = IsNumber(args[3])
                             ? ui_driver::PressButton(window, std::atoi(args[3].c_str()))
                             : ui_driver::PressButton(window, args[3]);
    return pressed ? 0 : Fail("cannot press");
  }
  if (command == "type" || command == "select") {
    if (args.size() < 5 || !IsNumber(args[3])) return Usage();
    Window window;
    if (!FindTarget(pid, args[3], args.size() > 5 ? args[5] : "", &window)) {
      return Fail("no such control");
    }
    const int id = std::atoi(args[3].c_str());
    const bool done = command == "type" ? ui_driver::TypeText(window, id, args[4])
                                        : ui_driver::SelectEntry(window, id, args[4]);
    return done ? 0 : Fail(command == "type" ? "cannot type" : "no such entry");
  }
  return Usage();
}

}  // namespace

int main() {
  const int code = Run(Arguments());
  std::fflush(stdout);
  return code;
}
