// A file that the engine writes and then runs, held so that no other process can change it in
// between.
//
// The temporary folder, where the batches live, is writable by the user's processes that run
// without elevation: between writing a batch and starting it, such a process could replace it and
// have it run elevated. A HeldFile closes that window: after the write the file is opened again
// for reading with read sharing only (no process can then open it for writing or deleting, while
// the command interpreter can still read it), and its content is read back through that hold and
// compared, so that a change made between the write and the hold is seen and the write repeated.
#pragma once

#ifdef _WIN32
#include "core/handles_win32.h"
#include "core/string.h"

namespace engine {

class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&&) noexcept = default;
  HeldFile& operator=(HeldFile&&) noexcept = default;

  // Writes bytes to path (replacing any file there) and takes the hold; true when the held file
  // holds exactly these bytes. On failure nothing is held and the last error tells why.
  bool Write(const core::String& path, const core::String& bytes);
  bool IsHeld() const { return handle_.IsValid(); }
  // Gives the hold up, so that the file can be deleted.
  void Release() { handle_.Reset(); }
  // Keeps the hold for the rest of the process: the system gives it up when the process ends.
  void KeepUntilExit();

 private:
  core::FileHandle handle_;
};

}  // namespace engine
#endif
