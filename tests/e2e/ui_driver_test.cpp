// The UI driver against a window of known make: a form run by a thread of this process, whose
// window procedure records what the driver caused.
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_driver {
namespace {

constexpr int kEdit = 10, kCombo = 11, kCheck = 12, kDisabled = 13, kGo = 14, kList = 15;
const wchar_t kFormClass[] = L"UiDriverTestForm";

// What the form's window procedure saw; written by the form thread, read by the test.
volatile LONG g_go_clicks = 0;
volatile LONG g_combo_changes = 0;
volatile LONG g_edit_changes = 0;

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == kGo && code == BN_CLICKED) InterlockedIncrement(&g_go_clicks);
    if (id == kCombo && code == CBN_SELCHANGE) InterlockedIncrement(&g_combo_changes);
    if (id == kEdit && code == EN_CHANGE) InterlockedIncrement(&g_edit_changes);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int y) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, y, 200, 24, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Builds the form, then runs its message loop until the form is destroyed.
DWORD WINAPI FormThread(void* param) {
  WNDCLASSW cls = {};
  cls.lpfnWndProc = &FormProc;
  cls.lpszClassName = kFormClass;
  cls.hInstance = GetModuleHandleW(nullptr);
  RegisterClassW(&cls);
  HWND form = CreateWindowExW(0, kFormClass, L"Driver Form", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300,
                              nullptr, nullptr, nullptr, nullptr);
  Child(form, L"EDIT", L"start", WS_BORDER, kEdit, 10);
  HWND combo = Child(form, L"COMBOBOX", L"", CBS_DROPDOWNLIST, kCombo, 40);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Deutsch"));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  HWND check = Child(form, L"BUTTON", L"&Agree", BS_AUTOCHECKBOX, kCheck, 70);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  EnableWindow(Child(form, L"BUTTON", L"Never", BS_PUSHBUTTON, kDisabled, 100), FALSE);
  Child(form, L"BUTTON", L"&Go on", BS_PUSHBUTTON, kGo, 130);
  HWND list = Child(form, L"LISTBOX", L"", LBS_NOTIFY, kList, 160);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"two"));
  ShowWindow(form, SW_SHOW);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// Polls until the condition holds or two seconds pass (the driver's posted messages are handled
// by the form thread in its own time).
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

TEST(UiDriver, ReadsAndDrivesAForm) {
  HANDLE thread = CreateThread(nullptr, 0, &FormThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  Window form;
  ASSERT_TRUE(WaitForWindow(GetCurrentProcessId(), "Driver Form", 10000, &form));
  EXPECT_EQ(form.class_name, "UiDriverTestForm");
  EXPECT_FALSE(WaitForWindow(GetCurrentProcessId(), "No Such Window", 100, &form));
  ASSERT_TRUE(WaitForWindow(GetCurrentProcessId(), "UiDriverTestForm", 1000, &form));

  const Control* edit = FindControl(form, kEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->class_name, "Edit");
  EXPECT_EQ(edit->text, "start");
  const Control* combo = FindControl(form, kCombo);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->entries, (std::vector<std::string>{"English", "Deutsch"}));
  EXPECT_EQ(combo->selected, 0);
  const Control* check = FindControl(form, "Agree");  // found without its '&'
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->id, kCheck);
  EXPECT_TRUE(check->checked);
  EXPECT_FALSE(FindControl(form, kDisabled)->enabled);
  EXPECT_EQ(FindControl(form, kList)->entries, (std::vector<std::string>{"one", "two"}));

  // Typing replaces the text; the edit control itself tells the parent.
  ASSERT_TRUE(TypeText(form, kEdit, "C:\\Program Files\\\xC3\xA9t\xC3\xA9"));
  EXPECT_TRUE(Eventually([] { return g_edit_changes >= 1; }));
  Window now;
  ASSERT_TRUE(ReadWindow(form.handle, &now));
  EXPECT_EQ(FindControl(now, kEdit)->text, "C:\\Program Files\\\xC3\xA9t\xC3\xA9");

  // Selecting picks the entry by its text and tells the parent; a missing entry is refused.
  ASSERT_TRUE(SelectEntry(form, kCombo, "Deutsch"));
  EXPECT_TRUE(Eventually([] { return g_combo_changes >= 1; }));
  EXPECT_FALSE(SelectEntry(form, kCombo, "Fran\xC3\xA7" "ais"));
  EXPECT_FALSE(SelectEntry(form, kEdit, "start"));  // not a list
  ASSERT_TRUE(SelectEntry(form, kList, "two"));
  ASSERT_TRUE(ReadWindow(form.handle, &now));
  EXPECT_EQ(FindControl(now, kCombo)->selected, 1);
  EXPECT_EQ(FindControl(now, kList)->selected, 1);

  // Pressing by id or by text clicks the button; a disabled or missing one is refused.
  ASSERT_TRUE(PressButton(form, kGo));
  ASSERT_TRUE(PressButton(form, "Go on"));
  EXPECT_TRUE(Eventually([] { return g_go_clicks == 2; }));
  EXPECT_FALSE(PressButton(form, kDisabled));
  EXPECT_FALSE(PressButton(form, "Nothing"));
  ASSERT_TRUE(PressButton(form, kCheck));
  EXPECT_TRUE(Eventually([&] {
    Window read;
    return ReadWindow(form.handle, &read) && !FindControl(read, kCheck)->checked;
  }));

  const std::string json = ControlJson(now, *FindControl(now, kCombo));
  EXPECT_NE(json.find("\"id\":11,\"class\":\"ComboBox\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"selected\":1,\"entries\":[\"English\",\"Deutsch\"]"), std::string::npos)
      << json;
  EXPECT_EQ(JsonString("a\"b\\c\r\n\t\x01"), "\"a\\\"b\\\\c\\r\\n\\t\\u0001\"");

  PostMessageW(form.handle, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitForWindowGone(GetCurrentProcessId(), "Driver Form", 10000));
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace
}  // namespace ui_driver
