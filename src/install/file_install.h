// The file installation rules: the deletion rules that run just before the files are installed,
// and, for every archived file, its destination, the overwrite and kind checks, what is recorded
// for the uninstaller and how it is written (with the replacement at the next restart of a file
// in use).
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/date.h"
#include "core/string.h"
#include "payload/archive.h"

namespace install {

// Carries out every deletion rule of the settings in order (files deleted now, or at the next
// restart where a rule allows it); a date condition whose value is no date ends the process with
// corrupt-installer code 65.
void ApplyDeletionRules();

// Installs one archived file by its kind and options; called once per record in archive order.
// Fills the shortcut list of the settings and the lists of Installation() and the uninstall
// record; a kind without a destination ends the process with corrupt-installer code 110.
void InstallFileRecord(const payload::FileRecord& record);

struct FileDataResult {
  bool installed = false;            // written now
  bool replaced_at_restart = false;  // scheduled to replace the destination at the next restart
};
// Writes one file (three attempts, verify-after-write, times and attributes, replacement at the
// next restart when it stays in use). Failures go to the failure summary; a negative size ends
// the process with corrupt-installer code 5. A file that cannot be written is replaced at the
// next restart (from a temporary file beside it, which sets the restart-required bit and logs the
// registration) when existed_before or F1 0x800 allows it and its drive is present.
// existed_before must say whether the destination exists now: while the rollback journal is
// open an existing file is kept aside first, and one said not to exist is journaled as new (a
// rollback deletes it).
FileDataResult InstallFileData(const core::String& destination, const char* contents,
                               int64_t size, const core::FileTimestamp& time,
                               uint32_t attributes, bool existed_before);
// The same for contents delivered in pieces (size bytes in all): every attempt, the read-back and
// the temporary file of a replacement each take a fresh delivery, so the file is never held in
// memory whole. A delivery that fails its checksum (the installer changed since the contents
// were tested) removes the partly written file and ends the process with corrupt-installer code
// 100.
FileDataResult InstallFileData(const core::String& destination, payload::FileContents& contents,
                               int64_t size, const core::FileTimestamp& time, uint32_t attributes,
                               bool existed_before);

}  // namespace install
#endif
