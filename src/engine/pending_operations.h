// The clean-up of the system's list of pending file operations ("PendingFileRenameOperations"):
// the pairs (source, target) that would delete or overwrite a file that was just installed, or
// that refer to a file that was just uninstalled, are dropped. The list logic is pure; reading and
// writing the registry value is deferred_ops_win32.cpp.
#pragma once

#include "core/hash_table.h"
#include "core/string.h"
#include "core/vector.h"

namespace engine {

// Lower-cased paths of installed or uninstalled files.
using PathSet = core::List<core::Bucket<bool, core::String>>;

// A path of the list without its leading run of '\\', '?' and '!' (the "\??\" prefix and its
// kin); lower_case also lower-cases its ASCII letters.
core::String StripPendingPrefix(const core::String& path, bool lower_case);

// What the clean-up makes of one list.
struct PendingCleanup {
  core::Vector<core::String> items;     // the list to keep (padded to an even count)
  core::Vector<core::String> recycled;  // sources of dropped moves, to send to the Recycle Bin
  core::String log;                     // one line per pair, in list order
  int removed = 0;                      // pairs dropped; the list is written back only when > 0
};

// Walks the (source, target) pairs of items: a move whose stripped, lower-cased target is in
// paths is dropped and its stripped source recycled; a deletion whose stripped, lower-cased
// source is empty or in paths is dropped; every other pair is kept. An odd list first gets an
// empty target, so its last item counts as a deletion.
PendingCleanup CleanPendingOperations(const core::Vector<core::String>& items,
                                      const PathSet& paths);

#ifdef _WIN32
// Drops the pending deletions and moves of "PendingFileRenameOperations" that concern a path of
// the set (lower-cased paths); writes its lines to the step log when with_log is set.
void CancelPendingOperations(const PathSet& paths, bool with_log);
#endif

}  // namespace engine
