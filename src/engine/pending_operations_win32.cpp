// The pending-file-operations clean-up against the registry.
#include "engine/pending_operations.h"

#include "core/file.h"
#include "core/registry.h"
#include "core/win32.h"
#include "engine/install_log.h"

namespace engine {
namespace {

// Applies CleanPendingOperations to the registry: the stored string list is read and filtered, the
// sources of dropped moves go to the Recycle Bin, and the shortened list is written back.
constexpr char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingValue[] = "PendingFileRenameOperations";

}  // namespace

void CancelPendingOperations(const PathSet& paths, bool with_log) {
  core::RegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, core::REGKEY_OPEN_ONLY,
               core::kRegistryReadWrite) == 0) {
    return;
  }
  core::Vector<core::String> items;
  if (!key.ReadMultiString(kPendingValue, &items, 0) || items.Count() == 0) return;
  if (with_log) Write("\r\n");
  const PendingCleanup cleanup = CleanPendingOperations(items, paths);
  if (with_log) WriteString(cleanup.log);
  for (const core::String& source : cleanup.recycled) {
    core::DeleteFile(source, core::FDEL_TO_RECYCLE_BIN);
  }
  // An odd list that was merely padded leaves removed at 0, so the stored value is then not
  // rewritten.
  if (cleanup.removed > 0) key.WriteMultiString(kPendingValue, cleanup.items, 0);
}

}  // namespace engine
