// The uninstaller's fonts and shared files: the fonts of "ProductFonts" and the reference counts
// of "SharedFiles" under SharedDLLs.
#include "core/fault_guard.h"
#include "core/file.h"
#include "core/handles_win32.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/system_library.h"
#include "core/win32.h"
#include "core/windows_version.h"
#include "engine/installation_state.h"
#include "engine/message_box.h"
#include "engine/progress.h"
#include "engine/system_folders.h"
#include "engine/type_library.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "uninstall/shared_tokens.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

constexpr int kProgressPageMs = 600;

constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
void BroadcastFontChange() {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
}

void UnregisterServer(const core::String& path) {
  const core::Library library(LoadProductLibrary(path));
  if (!library.IsValid()) return;
  using UnregisterFn = HRESULT(STDAPICALLTYPE*)();
  auto unregister = core::FindProc<UnregisterFn>(library.Get(), "DllUnregisterServer");
  if (unregister != nullptr) unregister();
}

// The unregistering calls run inside the fault guard, as their registering counterparts do: a
// product library that faults there must not end the uninstallation after its count went down
// (a second run would find no count, and never unregister nor delete the file).
void UnregisterServerCall(void* path) { UnregisterServer(*static_cast<const core::String*>(path)); }
void UnregisterTypeLibraryCall(void* path) {
  engine::UnregisterTypeLibraryFile(*static_cast<const core::String*>(path));
}

// The last holder of a shared file lets it go: unregisters it as the token says and deletes the
// file, asking first when the settings want that. A crash while unregistering is a failure of the
// run.
void RemoveLastHolder(const SharedToken& token, UninstallRun& run) {
  core::String path = token.path;
  bool crashed = false;
  if (token.unregister_server && !core::CallWithFaultGuard(&UnregisterServerCall, &path)) {
    run.failures.AppendFormat("Crashed while unregistering COM file %s\r\n",
                              core::FileNamePart(path).Text());
    crashed = true;
  }
  if (token.unregister_type_library && !core::CallWithFaultGuard(&UnregisterTypeLibraryCall, &path)) {
    run.failures.AppendFormat("Crashed while unregistering TLB file %s\r\n",
                              core::FileNamePart(path).Text());
    crashed = true;
  }
  if (!core::FileExists(token.path)) return;
  if (!run.automatic && (payload::Settings().F1 & payload::kF1AskBeforeRemovingShared) != 0) {
    const core::String question =
        FillLanguageFormat(payload::kStringAskRemoveSharedFile, token.path);
    const core::String caption = payload::LanguageString(payload::kStringRemoveSharedFileCaption);
    if (!engine::AskYesNo(question.Text(), caption.Text())) return;
  }
  // A library that faulted stays loaded (its state is unknown), so its file cannot go while this
  // process runs: it goes at the next restart, as no later run would find its count.
  if (!core::DeleteFile(token.path, 0) && crashed) {
    core::DeleteFile(token.path, core::FDEL_AT_RESTART);
  }
}

// One token of a path that the SharedDLLs key holds: lowers the path's count, and when none is
// left (and the token does not keep the file) removes the file. The last count goes only after
// the file was dealt with: an uninstallation ended at the question (or by a crash) leaves the
// count, so that the next run finds the file's token and removes it; a count lowered first would
// leave the file with no count that any run could find.
void ReleaseSharedFile(core::RegistryKey& key, const SharedToken& token, UninstallRun& run) {
  const int count = key.ReadInt(token.path.Text(), 0, 0);
  const int remaining = count > 0 ? count - 1 : count;
  if (remaining <= 0 && !token.keep_file) RemoveLastHolder(token, run);
  if (count > 0) {
    key.WriteDword(token.path.Text(), static_cast<uint32_t>(remaining),
                   core::REGKEY_DELETE_EMPTY);
  }
}

}  // namespace

void RemoveFonts(UninstallRun& run) {
  const core::String& fonts = engine::Installation().ProductFonts;
  const char* fonts_key = core::IsWindowsNT()
                              ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                              : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
  const core::String fonts_folder = engine::FolderPath(engine::SystemFolder::Fonts);
  int removed = 0;
  int at = 0;
  core::String registry_name;
  core::String file_name;
  while (NextQuoted(fonts, &at, &registry_name) && NextQuoted(fonts, &at, &file_name)) {
    if (!run.automatic && (payload::Settings().F1 & payload::kF1AskBeforeRemovingFonts) != 0) {
      const core::String question =
          FillLanguageFormat(payload::kStringAskRemoveFont, registry_name);
      const core::String caption = payload::LanguageString(payload::kStringRemoveFontCaption);
      if (!engine::AskYesNo(question.Text(), caption.Text())) continue;
    }
    core::RegistryKey key;
    key.DeleteValueAt(HKEY_LOCAL_MACHINE, fonts_key, registry_name.Text());
    RemoveFontResourceA(file_name.Text());
    core::DeleteFile(core::JoinPath(fonts_folder, core::FileNamePart(file_name)), 0);
    ++removed;
  }
  run.product_key->DeleteValue("ProductFonts");
  if (removed > 0) BroadcastFontChange();
  engine::HoldStatusFor(kProgressPageMs);
}

void RemoveSharedFiles(UninstallRun& run) {
  // Without shared files there is no count to adjust: a system without the SharedDLLs key (a
  // fresh one, where no installation counted anything yet) must not fail the run.
  if (engine::Installation().SharedFiles.IsBlank()) return;
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kSharedDllsKey, core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) == 0) {
    run.failures.Append(
        "REGISTRY ERROR:  Unable to adjust shared file reference counts.\r\n\r\n");
    return;
  }
  const core::String& shared = engine::Installation().SharedFiles;
  int at = 0;
  core::String token;
  while (NextQuoted(shared, &at, &token)) {
    const SharedToken parsed = ParseSharedToken(token);
    if (parsed.path.IsEmpty()) break;
    if (!key.ValueExists(parsed.path.Text())) continue;
    ReleaseSharedFile(key, parsed, run);
    // The tokens still to do, in the value's own form: a run that ends before this step does
    // lowers each count once, however many runs it takes.
    run.product_key->WriteString("SharedFiles", shared.Mid(at), core::REGKEY_DELETE_EMPTY);
  }
  key.Close();
  run.product_key->DeleteValue("SharedFiles");
}

}  // namespace uninstall
