// The self-deleting batch of the uninstaller.
#pragma once

#include "core/string.h"
#include "engine/pending_operations.h"

namespace uninstall {

using engine::PathSet;

#ifdef _WIN32
// Writes "delunins.bat" into the temporary folder and starts it hidden; true when started. The
// folders come from engine::Options().installation_directory and the uninstall sub-folder
// payload::Settings().UninstallSubdir, which the uninstall driver fills from the uninstall key.
bool StartSelfDeleteBatch();
// Starts the batch file with the command interpreter, hidden and without waiting, in the folder
// that holds the batch; when no process can be created, the shell opens the batch hidden. True
// when either started it.
bool StartBatchHidden(const core::String& batch_path);
#endif

}  // namespace uninstall
