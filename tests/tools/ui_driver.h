// A test-only driver for the windows of another process: it lists a process's top-level windows
// with their controls, waits for a window, and presses buttons, types into edit fields and picks
// list entries the way a person would. It only observes and sends standard control messages; the
// program under test carries no hooks for it. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "core/win32.h"

namespace ui_driver {

struct Control {
  HWND handle = nullptr;
  int id = 0;
  std::string class_name;
  std::string text;
  bool enabled = false;
  bool visible = false;
  bool checked = false;              // check boxes and radio buttons
  std::vector<std::string> entries;  // list boxes and combo boxes
  int selected = -1;                 // selected entry of a list or combo box, -1 for none
};

struct Window {
  HWND handle = nullptr;
  std::string class_name;
  std::string caption;
  bool visible = false;
  bool enabled = false;
  std::vector<Control> controls;  // every descendant window, in z-order per parent
};

// The top-level windows of process pid with their controls.
std::vector<Window> ListWindows(DWORD pid);

// A fresh reading of one window (false when it no longer exists).
bool ReadWindow(HWND handle, Window* out);

// True when the window's class or its caption equals name exactly.
bool Matches(const Window& window, const std::string& name);

// Waits up to timeout_ms for a visible top-level window of pid whose class or caption is name;
// fills *out and returns true when one appears.
bool WaitForWindow(DWORD pid, const std::string& name, int timeout_ms, Window* out);

// Waits up to timeout_ms until no visible top-level window of pid matches name.
bool WaitForWindowGone(DWORD pid, const std::string& name, int timeout_ms);

// Finds a control of the window by its id, or by its text with '&' markers ignored.
const Control* FindControl(const Window& window, int id);
const Control* FindControl(const Window& window, const std::string& text);

// Presses a button with BM_CLICK. The message is posted, so a press that opens a modal box in
// the target never blocks the driver. False when the control is missing or disabled.
bool PressButton(const Window& window, int id);
bool PressButton(const Window& window, const std::string& text);

// Replaces the text of an edit control (WM_SETTEXT; a single-line edit control then tells its
// parent with EN_CHANGE itself).
bool TypeText(const Window& window, int id, const std::string& text);

// Selects the entry whose text equals entry in a combo box or list box and tells the parent
// (CBN_SELCHANGE / LBN_SELCHANGE). False when the control or the entry is missing.
bool SelectEntry(const Window& window, int id, const std::string& entry);

// One line each, JSON objects: {"window":...} for a window, {"control":...} for a control.
std::string WindowJson(const Window& window);
std::string ControlJson(const Window& window, const Control& control);
// A JSON string literal for a UTF-8 text.
std::string JsonString(const std::string& text);

// --- the text-fits check ---

// The font a window's controls use, as the driver recreates it in its own process (a font handle
// of another process cannot be used here): face and point size at the display's logical pixels,
// and the ids of the controls drawn in its bold form.
struct FontSpec {
  std::string face = "MS Shell Dlg";
  int points = 10;
  int dpi = 0;  // the logical pixels per inch the target runs at; 0 for the driver's own
  std::vector<int> bold_ids;
};

// One text that does not fit its control: the control's id, its text and the sizes in pixels.
struct TextMisfit {
  int id = 0;
  std::string text;
  int needed_width = 0, needed_height = 0;
  int width = 0, height = 0;
};

// The visible static texts, push buttons and check boxes of the window whose text, measured in
// the font, does not fit the control: a word-wrapped static text must fit its height at its
// width, a single-line one (and a button's or check box's text with its margins and box) its
// width and height. Texts that the control shortens on purpose (ellipsis styles) and empty ones
// are left out.
std::vector<TextMisfit> TextsThatDoNotFit(const Window& window, const FontSpec& font);
// The misfits as readable lines, for a failure message.
std::string DescribeMisfits(const std::vector<TextMisfit>& misfits);

// A started process: handle and id. CloseProcess releases the handle.
struct Process {
  HANDLE handle = nullptr;
  DWORD id = 0;
};
// Starts command_line (UTF-8) without waiting; false when CreateProcess fails.
bool StartProcess(const std::string& command_line, Process* out);
// Waits up to timeout_ms for the process to end; fills *exit_code and returns true when it did.
bool WaitForExit(HANDLE process, int timeout_ms, DWORD* exit_code);
void CloseProcess(Process* process);
// Ids of the running processes whose executable file name equals name (case-insensitive).
std::vector<DWORD> FindProcesses(const std::string& name);

}  // namespace ui_driver
