// Replacing the icon resources of the uninstaller with the images of an ICO file. The resource
// update functions are looked up in kernel32 by name, so that a system without them only loses
// the uninstaller's own icon.
//
// The engine's icon group (resource 1) and its image are stored in language 1033, the language
// the update writes: an update in another language would add a second group beside the old one
// instead of replacing it.
#include "core/system_library.h"
#include "core/win32.h"
#include "engine/install_log.h"
#include "install/icon_file.h"
#include "install/uninstall_registration.h"

namespace install {
namespace {

constexpr WORD kIconLanguage = 1033;
// The resource types RT_ICON and RT_GROUP_ICON as 8-bit names.
const LPCSTR kIconType = MAKEINTRESOURCEA(3);
const LPCSTR kGroupIconType = MAKEINTRESOURCEA(14);
constexpr int kFirstIconId = 1;
constexpr int kGroupIconId = 1;

using BeginUpdateResourceFn = HANDLE(WINAPI*)(LPCSTR, BOOL);
using UpdateResourceFn = BOOL(WINAPI*)(HANDLE, LPCSTR, LPCSTR, WORD, LPVOID, DWORD);
using EndUpdateResourceFn = BOOL(WINAPI*)(HANDLE, BOOL);

struct ResourceUpdateFunctions {
  BeginUpdateResourceFn begin = nullptr;
  UpdateResourceFn update = nullptr;
  EndUpdateResourceFn end = nullptr;
};

bool LoadResourceUpdateFunctions(ResourceUpdateFunctions* functions) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  functions->begin = core::FindProc<BeginUpdateResourceFn>(kernel, "BeginUpdateResourceA");
  functions->update = core::FindProc<UpdateResourceFn>(kernel, "UpdateResourceA");
  functions->end = core::FindProc<EndUpdateResourceFn>(kernel, "EndUpdateResourceA");
  return functions->begin != nullptr && functions->update != nullptr && functions->end != nullptr;
}

bool UpdateOne(const ResourceUpdateFunctions& functions, HANDLE update, LPCSTR type, int id,
               const core::String& bytes) {
  return functions.update(update, type, MAKEINTRESOURCEA(id), kIconLanguage,
                          const_cast<char*>(bytes.Text()),
                          static_cast<DWORD>(bytes.Length())) != FALSE;
}

}  // namespace

bool ReplaceIcon(const core::String& executable, const core::String& icon_bytes) {
  IconFile icons;
  if (!ParseIconFile(icon_bytes, &icons)) return false;

  ResourceUpdateFunctions functions;
  HANDLE update = nullptr;
  if (LoadResourceUpdateFunctions(&functions)) update = functions.begin(executable.Text(), FALSE);
  if (update == nullptr) {
    engine::Write("Failed to open uninstaller for icon replacement.\r\n");
    return false;
  }

  bool written = true;
  for (int i = 0; i < icons.images.Count() && written; ++i) {
    written = UpdateOne(functions, update, kIconType, kFirstIconId + i, icons.images[i].bytes);
  }
  if (written) {
    written = UpdateOne(functions, update, kGroupIconType, kGroupIconId,
                        BuildIconGroup(icons, kFirstIconId));
  }
  if (written && functions.end(update, FALSE) != FALSE) return true;
  engine::Write("Failed to replace uninstaller icon.\r\n");
  if (!written) functions.end(update, TRUE);
  return false;
}

}  // namespace install
