// The log texts of a file registered for replacement at the next restart, shared by the file
// writer and the uninstaller's copy. Both name the temporary file by its long path, the one a
// person finds in the folder; the pending move itself is registered with the short path.
#pragma once

namespace install {

// Destination, temporary file.
inline constexpr char kRegisteredForReplacement[] =
    "\"%s\" was successfully registered for replacement.\r\nTemporary file is "
    "\"%s\"\r\nReboot will be required.\r\n\r\n";
// Destination, system error text.
inline constexpr char kNoTemporaryFileForReplacement[] =
    "Failed to register '%s' for replacement because no temporary file could be "
    "created.\r\n%s\r\n\r\n";
// Destination, temporary file, system error text.
inline constexpr char kReplacementNotRegistered[] =
    "Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n";

}  // namespace install
