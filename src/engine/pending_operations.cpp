// The pair logic of the pending-file-operations clean-up.
#include "engine/pending_operations.h"

namespace engine {

core::String StripPendingPrefix(const core::String& path, bool lower_case) {
  core::String stripped = path;
  stripped.TrimLeft("\\?!");
  if (lower_case) stripped.ToLower();
  return stripped;
}

PendingCleanup CleanPendingOperations(const core::Vector<core::String>& items,
                                      const PathSet& paths) {
  PendingCleanup result;
  result.items = items;
  if (result.items.Count() % 2 != 0) result.items.Append(core::String());
  int i = 0;
  while (i + 1 < result.items.Count()) {
    const core::String& source = result.items[i];
    const core::String& target = result.items[i + 1];
    if (!target.IsEmpty()) {
      const core::String moved_to = StripPendingPrefix(target, true);
      if (paths.Contains(moved_to)) {
        result.log.AppendFormat("File \"%s\" was removed from the list of pending moves.\r\n",
                                moved_to.Text());
        // The source keeps its letter case and must be copied before its pair is deleted below.
        result.recycled.Append(StripPendingPrefix(source, false));
      } else {
        result.log.AppendFormat("Ignoring delayed move: %s\r\n", target.Text());
        i += 2;
        continue;
      }
    } else {
      const core::String deleted = StripPendingPrefix(source, true);
      if (deleted.IsEmpty() || paths.Contains(deleted)) {
        result.log.AppendFormat("File \"%s\" was removed from the list of pending deletions.\r\n",
                                deleted.Text());
      } else {
        result.log.AppendFormat("Ignoring delayed deletion: %s\r\n", deleted.Text());
        i += 2;
        continue;
      }
    }
    // The index stays put because the next pair slides into this slot; kept pairs advance by 2
    // instead. The source and target references must not be used after this.
    result.items.DeleteRange(i, i + 1);
    ++result.removed;
  }
  return result;
}

}  // namespace engine
