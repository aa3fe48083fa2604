// The message-box service under Wine, driven as a person would answer the boxes: a second thread
// of the test finds each box through the UI driver, reads its caption, texts, owner and icon, and
// presses a button while the service waits in the system's box on the main thread.
#include "engine/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/command_line.h"
#include "engine/process_state_win32.h"
#include "engine/progress.h"
#include "engine/state.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "support/scoped_state_reset.h"
#include "ui_driver.h"

namespace engine {
namespace {

// What the answering thread looks for, what it saw, and which button it presses.
struct BoxAnswer {
  std::string caption;
  int press = IDOK;
  int timeout_ms = 10000;
  bool found = false;
  ui_driver::Window box;
  HWND owner = nullptr;
  HICON small_icon = nullptr;
};

DWORD WINAPI AnswerBox(void* param) {
  BoxAnswer* answer = static_cast<BoxAnswer*>(param);
  if (!ui_driver::WaitForWindow(GetCurrentProcessId(), answer->caption, answer->timeout_ms,
                                &answer->box)) {
    return 0;
  }
  answer->found = true;
  answer->owner = GetWindow(answer->box.handle, GW_OWNER);
  answer->small_icon = reinterpret_cast<HICON>(
      SendMessageW(answer->box.handle, WM_GETICON, ICON_SMALL, 0));
  ui_driver::PressButton(answer->box, answer->press);
  return 0;
}

// Runs show() on this thread while another thread answers the box.
template <typename Show>
int Answered(BoxAnswer* answer, Show show) {
  HANDLE thread = CreateThread(nullptr, 0, &AnswerBox, answer, 0, nullptr);
  const int result = show();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return result;
}

std::string ButtonText(const ui_driver::Window& box, int id) {
  const ui_driver::Control* control = ui_driver::FindControl(box, id);
  return control == nullptr ? "<none>" : control->text;
}

// The box's message: its static text that is not empty.
std::string MessageText(const ui_driver::Window& box) {
  for (const ui_driver::Control& c : box.controls) {
    if (c.class_name == "Static" && !c.text.empty()) return c.text;
  }
  return "";
}

HWND MakeWindow(const wchar_t* title) {
  return CreateWindowExW(0, L"STATIC", title, WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                         nullptr, nullptr, nullptr);
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = MakeWindow(L"Installer window stand-in");
    SetInstallerWindow(window_);
  }
  void TearDown() override {
    SetInstallerWindow(nullptr);
    DestroyWindow(window_);
  }
  ScopedStateReset reset_;
  HWND window_ = nullptr;
};

TEST_F(MessageBoxTest, ButtonsTakeTheLanguageTablesLabelsAndTheBoxIsOwnedByTheWindow) {
  payload::SetLanguageString(payload::kStringYesButton, core::String("&Ja"));
  payload::SetLanguageString(payload::kStringNoButton, core::String("&Nein"));
  payload::SetLanguageString(payload::kStringCancelButton, core::String("Abbrechen"));
  payload::SetLanguageString(payload::kStringRetryButton, core::String("&Wiederholen"));

  BoxAnswer answer;
  answer.caption = "Frage";
  answer.press = IDNO;
  const int result = Answered(&answer, [] {
    return ShowMessage("Weiter?", "Frage", MB_YESNOCANCEL | MB_ICONQUESTION);
  });
  ASSERT_TRUE(answer.found);
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(ButtonText(answer.box, IDYES), "&Ja");
  EXPECT_EQ(ButtonText(answer.box, IDNO), "&Nein");
  EXPECT_EQ(ButtonText(answer.box, IDCANCEL), "Abbrechen");
  EXPECT_EQ(MessageText(answer.box), "Weiter?");
  EXPECT_EQ(answer.owner, window_);

  BoxAnswer retry;
  retry.caption = "Datei";
  retry.press = IDRETRY;
  EXPECT_EQ(Answered(&retry, [] { return ShowMessage("x", "Datei", MB_RETRYCANCEL); }), IDRETRY);
  EXPECT_EQ(ButtonText(retry.box, IDRETRY), "&Wiederholen");
  EXPECT_EQ(ButtonText(retry.box, IDCANCEL), "Abbrechen");

  // OK keeps the system's text; so does a button whose string is blank.
  payload::SetLanguageString(payload::kStringYesButton, core::String(""));
  BoxAnswer ok;
  ok.caption = "Hinweis";
  EXPECT_EQ(Answered(&ok, [] { return ShowMessage("y", "Hinweis", MB_OK); }), IDOK);
  EXPECT_EQ(ButtonText(ok.box, IDOK), "OK");
  BoxAnswer yes;
  yes.caption = "Frage 2";
  yes.press = IDYES;
  EXPECT_TRUE(Answered(&yes, [] { return AskYesNo("z", "Frage 2") ? 1 : 0; }));
  EXPECT_EQ(ButtonText(yes.box, IDYES), "&Yes");
  EXPECT_EQ(ButtonText(yes.box, IDNO), "&Nein");
}

TEST_F(MessageBoxTest, TheProgressPageOwnsTheBoxesWhileItIsOpenAndTheDefaultCaption) {
  const HWND page = MakeWindow(L"Progress page stand-in");
  ProgressPage().page = page;
  EXPECT_EQ(BoxOwner(), page);
  BoxAnswer answer;
  answer.caption = "Vantorell Setup";  // the application name
  Answered(&answer, [] { return ShowMessage("text", nullptr, MB_OK); });
  ASSERT_TRUE(answer.found);
  EXPECT_EQ(answer.owner, page);
  ProgressPage().page = nullptr;
  DestroyWindow(page);
  EXPECT_EQ(BoxOwner(), window_);
  SetInstallerWindow(nullptr);
  EXPECT_EQ(BoxOwner(), nullptr);
}

TEST_F(MessageBoxTest, DialogIconsGiveTheBoxTheInstallersIcon) {
  const HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // IDI_INFORMATION
  ASSERT_NE(icon, nullptr);
  Process().small_icon = icon;
  BoxAnswer plain;
  plain.caption = "Without icons";
  Answered(&plain, [] { return ShowMessage("a", "Without icons", MB_OK); });
  EXPECT_NE(plain.small_icon, icon);

  payload::Settings().F2 = payload::kF2DialogIcons;
  BoxAnswer decorated;
  decorated.caption = "With icons";
  Answered(&decorated, [] { return ShowMessage("b", "With icons", MB_OK); });
  ASSERT_TRUE(decorated.found);
  EXPECT_EQ(decorated.small_icon, icon);
}

// A UTF-16 language string as the table holds it.
core::String Wide(const std::u16string& text) {
  core::String s("\xFF\xFE", 2);
  s.Append(reinterpret_cast<const char*>(text.data()), static_cast<int>(text.size() * 2));
  return s;
}

TEST_F(MessageBoxTest, TextsAreCodePage1252OrUtf16) {
  BoxAnswer latin;
  latin.caption = "Caf\xC3\xA9";  // the driver reads UTF-8
  Answered(&latin, [] { return ShowMessage("Stra\xDF" "e \x80 5", "Caf\xE9", MB_OK); });
  ASSERT_TRUE(latin.found);
  EXPECT_EQ(MessageText(latin.box), "Stra\xC3\x9F" "e \xE2\x82\xAC 5");  // the euro sign of 1252

  // UTF-16 texts, with a letter that code page 1252 does not have, in the text, the caption
  // and a button.
  payload::SetLanguageString(payload::kStringNoButton, Wide(u"\u041D\u0435\u0442"));
  const core::String text = Wide(u"\u0416 is not in 1252");
  const core::String caption = Wide(u"\u0412\u043E\u043F\u0440\u043E\u0441");
  BoxAnswer cyrillic;
  cyrillic.caption = "\xD0\x92\xD0\xBE\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81";
  cyrillic.press = IDNO;
  EXPECT_FALSE(Answered(&cyrillic, [&] { return AskYesNo(text.Text(), caption.Text()) ? 1 : 0; }));
  ASSERT_TRUE(cyrillic.found);
  EXPECT_EQ(MessageText(cyrillic.box), "\xD0\x96 is not in 1252");
  EXPECT_EQ(ButtonText(cyrillic.box, IDNO), "\xD0\x9D\xD0\xB5\xD1\x82");
}

TEST_F(MessageBoxTest, ErrorsHaveTheirCaptionAndStayQuietInAutomaticMode) {
  EXPECT_STREQ(ErrorCaption(), "Error");  // string 21 blank
  payload::SetLanguageString(payload::kStringErrorCaption, core::String("Fehler"));
  EXPECT_STREQ(ErrorCaption(), "Fehler");

  BoxAnswer shown;
  shown.caption = "Fehler";
  Answered(&shown, [] {
    ShowError("Kaputt");
    return 0;
  });
  ASSERT_TRUE(shown.found);
  EXPECT_EQ(MessageText(shown.box), "Kaputt");

  // Automatic mode: no box unless the settings show errors there. A box would wait for the
  // answering thread, which looks for a second and then gives up; ShowError returns at once.
  Options().automatic_mode = true;
  BoxAnswer quiet;
  quiet.caption = "Fehler";
  quiet.timeout_ms = 1000;
  Answered(&quiet, [] {
    ShowError("silent");
    ShowErrorFormat("silent %d", 2);
    return 0;
  });
  EXPECT_FALSE(quiet.found);
  payload::Settings().F2 = payload::kF2ErrorsInAutomaticMode;
  BoxAnswer allowed;
  allowed.caption = "Fehler";
  Answered(&allowed, [] {
    ShowErrorFormat("Code %d", 7);
    return 0;
  });
  ASSERT_TRUE(allowed.found);
  EXPECT_EQ(MessageText(allowed.box), "Code 7");
  // A blank text shows nothing in any mode.
  Options().automatic_mode = false;
  BoxAnswer blank;
  blank.caption = "Fehler";
  blank.timeout_ms = 1000;
  Answered(&blank, [] {
    ShowError(" \r\n");
    return 0;
  });
  EXPECT_FALSE(blank.found);
}

}  // namespace
}  // namespace engine
