// Closing the running programs that the settings name before installing or uninstalling.
#include "ui/pages.h"

#include "core/text_fill.h"
#include "core/win32.h"
#include "engine/message_box.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_records.h"
#include "ui/installer_window.h"
#include "ui/page_service_win32.h"
#include "ui/window_match.h"

namespace ui {
namespace {

// Goes through the auto-close entries that apply at the given moment and either asks the user,
// with a box that comes back while a matching window is open, or posts one message to every
// matching window. Both ways decide through FindMatch, called by EnumWindows when searching and by
// PostToMatches when posting. The structs passed as LPARAM live on the caller's stack, which works
// because EnumWindows returns only after its last callback.
struct Search {
  const payload::AutoCloseEntry* entry;
  HWND found;
};

// The first top-level window of another process that the entry names. The installer's own
// windows are never among them: a title rule such as "*Setup" would otherwise close the
// installer itself.
BOOL CALLBACK FindMatch(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return TRUE;
  // Both buffers start zeroed, so a window without a title is compared as an empty text; a title
  // is cut to 511 bytes.
  char window_class[256] = {};
  char title[512] = {};
  GetClassNameA(window, window_class, sizeof(window_class));
  GetWindowTextA(window, title, sizeof(title));
  if (!WindowMatchesEntry(search->entry->window_class, search->entry->window_title, window_class,
                          title)) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindWindowOf(const payload::AutoCloseEntry& entry) {
  Search search{&entry, nullptr};
  EnumWindows(&FindMatch, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Posting {
  const payload::AutoCloseEntry* entry;
  UINT message;
};

// Runs FindMatch on this one window with a fresh Search, so posting follows the same rules as
// searching. The result of FindMatch is dropped and TRUE returned, so that later matches get the
// message too.
BOOL CALLBACK PostToMatches(HWND window, LPARAM data) {
  const Posting* posting = reinterpret_cast<const Posting*>(data);
  Search search{posting->entry, nullptr};
  FindMatch(window, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr) PostMessageW(window, posting->message, 0, 0);
  return TRUE;
}

}  // namespace

void CloseRunningApplications(uint8_t moment, bool ask_entries) {
  const core::Vector<payload::AutoCloseEntry>& entries = payload::Settings().auto_close;
  for (int i = 0; i < entries.Count(); ++i) {
    const payload::AutoCloseEntry& entry = entries[i];
    // moments is a bit set: an entry with 0x03 runs for moment 0x01 and for 0x02, but not for
    // 0x04.
    if ((entry.moments & moment) == 0) continue;
    if (entry.action == payload::kAutoCloseAskUser) {
      if (!ask_entries) continue;
      // The search runs afresh before each box, so Retry needs no code of its own.
      while (FindWindowOf(entry) != nullptr) {
        const core::String text =
            core::FillText(payload::LanguageString(payload::kStringCloseRunningProgram),
                           {core::FillValue::Text(entry.display_name)});
        const core::String caption = payload::LanguageString(payload::kStringInstallerCaption);
        if (engine::ShowMessage(text.Text(), caption.Text(), MB_RETRYCANCEL | MB_ICONEXCLAMATION,
                                PageOwner()) == IDCANCEL) {
          CancelInstallation();
        }
      }
      continue;
    }
    Posting posting{&entry, entry.action == payload::kAutoClosePostQuit ? UINT{WM_QUIT}
                                                                        : UINT{WM_CLOSE}};
    EnumWindows(&PostToMatches, reinterpret_cast<LPARAM>(&posting));
  }
  if (InstallerWindowHandle() != nullptr) SetForegroundWindow(InstallerWindowHandle());
}

}  // namespace ui
