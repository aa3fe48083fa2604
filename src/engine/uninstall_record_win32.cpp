// The file side of the uninstall record.
#include "core/file.h"
#include "core/path.h"
#include "engine/uninstall_record.h"

namespace engine {

bool WriteUninstallRecordTo(const core::String& path) {
  const core::String contents = BuildUninstallRecordFromSettings();
  return core::SaveFile(path, contents.Text(), contents.Length()) == core::FILE_OK;
}

bool WriteUninstallRecord() {
  return WriteUninstallRecordTo(UninstallDataPath(kUninstallRecordName));
}

int ReadUninstallRecord(const core::String& path) {
  // The file goes into a local text first, so a failed load returns before the loaded record or
  // the settings are touched.
  core::String text;
  const int code = core::LoadFile(path, &text);
  if (code != core::FILE_OK) return code;
  ParseUninstallRecord(text, &LoadedRecord());
  // Must follow the parse, because it applies what was just read.
  ApplyRecordContents(LoadedRecord());
  return core::FILE_OK;
}

}  // namespace engine
