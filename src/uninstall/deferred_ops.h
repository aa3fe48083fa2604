// The clean-up of the system's pending file operations and the self-deleting batch of the
// uninstaller. (wininit.ini renames are core/deferred.h.)
#pragma once

#include "core/hash_table.h"
#include "core/string.h"

namespace uninstall {

using PathSet = core::List<core::Bucket<bool, core::String>>;

#ifdef _WIN32
// Drops the pending deletions and moves of "PendingFileRenameOperations" that concern a path of
// the set (lower-cased paths); writes its lines to the step log when with_log is set.
void CancelPendingOperations(const PathSet& paths, bool with_log);
// Writes "delunins.bat" into the temporary folder and starts it hidden; true when started. The
// folders come from install::Options().installation_directory and the uninstall sub-folder
// payload::Settings().UninstallSubdir, which the uninstall driver fills from the uninstall key.
bool StartSelfDeleteBatch();
// Starts the batch file with the command interpreter, hidden and without waiting, in the folder
// that holds the batch; when no process can be created, the shell opens the batch hidden. True
// when either started it.
bool StartBatchHidden(const core::String& batch_path);
#endif

}  // namespace uninstall
