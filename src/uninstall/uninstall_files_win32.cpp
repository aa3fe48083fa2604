// The uninstaller's files and folders: the record's files and class keys, the emptied folders
// walked up towards the installation folder, the Start-menu group and the whole installation
// folder, each walk stopping before the system's own folders.
#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/win32.h"
#include "engine/progress.h"
#include "engine/system_folders.h"
#include "engine/uninstall_record.h"
#include "payload/language.h"
#include "payload/language_ids.h"
#include "payload/settings.h"
#include "uninstall/folder_guard.h"
#include "uninstall/uninstall_driver.h"

namespace uninstall {
namespace {

constexpr char kThumbnailCache[] = "thumbs.db";
constexpr int kStartMenuLevels = 20;

// The folder without trailing backslashes, so that its parent is one level up.
core::String WithoutTrailingBackslashes(const core::String& folder) {
  core::String result = folder;
  result.Trim();
  while (result.Length() > 3 && result.EndsWith('\\')) result.DeleteLast(1);
  return result;
}

void DeleteThumbnailCache(const core::String& folder) {
  const core::String cache = core::JoinPath(folder, kThumbnailCache);
  if (core::FileExists(cache)) core::DeleteFile(cache, 0);
}

// Deletes a key of HKEY_CLASSES_ROOT with its subtree; a name without a backslash is a key
// directly below the root.
void DeleteClassKey(const core::String& path) {
  core::RegistryKey key;
  if (path.FindChar('\\') < 0) {
    key.DeleteKeyAt(HKEY_CLASSES_ROOT, "", path.Text(), 0);
  } else {
    key.DeleteKeyByPath(HKEY_CLASSES_ROOT, path, 0);
  }
}

}  // namespace

void RemoveRecordedFiles(UninstallRun& run) {
  engine::ClearRecord();
  const core::Array<core::String>& lines = engine::LoadedRecord().lines;
  const int count = lines.Count();
  const core::String failure_label = payload::LanguageString(payload::kStringCannotRemove);
  for (int i = 0; i < count; ++i) {
    const core::String& line = lines[i];
    if (line.IsEmpty()) continue;
    if (line.StartsWith('~')) {
      run.folders.Append(line.Mid(1));
      continue;
    }
    if (line.StartsWith('!')) {
      DeleteClassKey(line.Mid(1));
      continue;
    }
    engine::SetStatusTextPaced(line);
    engine::SetProgressPaced(11 + static_cast<int>(82LL * i / count));
    if (!core::FileExists(line)) continue;
    if (core::DeleteFile(line, 0)) {
      core::String lowered = line;
      lowered.ToLower();
      run.deleted_files.Set(lowered, true);
    } else {
      run.failures.AppendFormat("%s %s\r\n", failure_label.Text(), line.Text());
      engine::AddRecordLine(line, engine::kRecordFile);
    }
  }
}

void RemoveRecordedFolders(UninstallRun& run) {
  core::Array<core::String> folders = run.folders;
  folders.Sort([](const core::String& a, const core::String& b) {
    return b.Length() - a.Length();
  });
  const core::Array<core::String> protected_folders = SystemProtectedFolders();
  for (const core::String& recorded : folders) {
    core::String folder = WithoutTrailingBackslashes(recorded);
    // The recorded folder goes when it is empty, then its parents, while they are neither the
    // installation folder nor a system folder (or one that holds a system folder). The recorded
    // folder itself may be a system folder: a shortcut placed straight into the desktop or the
    // Startup folder records the folder it went into.
    while (!core::SamePath(folder, run.installation_folder)) {
      if (IsProtectedFolder(folder, protected_folders)) break;
      DeleteThumbnailCache(folder);
      if (!core::RemoveDirectory(folder)) break;
      const core::String parent = core::DirectoryPart(folder);
      if (parent.IsEmpty() || core::SamePath(parent, folder)) break;
      folder = WithoutTrailingBackslashes(parent);
    }
  }
  DeleteThumbnailCache(run.installation_folder);
  DeleteThumbnailCache(run.data_folder);
}

void RemoveStartMenuGroup(UninstallRun& /*run*/) {
  const payload::InstallSettings& settings = payload::Settings();
  if (settings.ProductStartMenu.IsBlank()) return;
  const core::String programs = engine::FolderPath(
      settings.ShortcutMode == 1 ? engine::SystemFolder::ProgramsAll
                                 : engine::SystemFolder::Programs);
  core::String folder =
      WithoutTrailingBackslashes(core::JoinPath(programs, settings.ProductStartMenu));
  const core::Array<core::String> protected_folders = SystemProtectedFolders();
  for (int level = 0; level < kStartMenuLevels; ++level) {
    if (IsProtectedFolder(folder, protected_folders)) break;
    if (!core::RemoveDirectory(folder)) break;
    const core::String parent = core::DirectoryPart(folder);
    if (parent.IsEmpty() || core::SamePath(parent, folder)) break;
    folder = WithoutTrailingBackslashes(parent);
  }
}

void DeleteInstallationFolder(UninstallRun& run) {
  const core::String& folder = run.installation_folder;
  if (core::SamePath(folder, engine::FolderPath(engine::SystemFolder::ProgramFiles)) ||
      core::SamePath(folder, engine::FolderPath(engine::SystemFolder::Windows))) {
    return;
  }
  if (IsProtectedFolder(folder, SystemProtectedFolders())) return;
  core::DeleteTree(folder, 0);
}

}  // namespace uninstall
