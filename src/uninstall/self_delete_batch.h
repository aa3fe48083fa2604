// The text of "delunins.bat", the batch that removes the uninstaller's own file and the emptied
// installation folders once the uninstalling process has ended.
#pragma once

#include "core/string.h"
#include "engine/batch_text.h"

namespace uninstall {

extern const char kSelfDeleteBatchName[];  // "delunins.bat"

// Whether path can stand between double quotes on one line of a batch: it holds no '"' and no
// control character (no file or folder name holds one, and a line break or a quote would end the
// quoted path and let the rest be read as commands).
bool CanQuoteInBatch(const core::String& path);

// The whole batch: a loop that deletes executable until it is gone, a three-second pause, one
// "rd" line for installation_folder joined with uninstall_subdir and each of that sub-folder's
// parents, deepest first (at most 50 lines; none for an empty sub-folder), one for
// installation_folder itself, and the deletion of batch_path. Every path is named as
// engine::BatchPathName gives it for the code page (none: as it stands) and quoted with
// engine::BatchQuoted. A folder that cannot be quoted (CanQuoteInBatch) gets no line; when the
// executable or the batch path cannot be quoted the text is empty. The text is ANSI:
// engine::EncodeBatch converts it for the interpreter.
core::String SelfDeleteBatchText(const core::String& executable,
                                 const core::String& installation_folder,
                                 const core::String& uninstall_subdir,
                                 const core::String& batch_path,
                                 engine::BatchCodePage* code_page = nullptr);

}  // namespace uninstall
