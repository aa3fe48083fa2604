// Path texts: pure operations on 8-bit path strings whose separator is the backslash. Nothing here
// touches the file system. Queries return a new value; operations that edit a path take it by
// pointer and change it in place.
#pragma once

#include "core/string.h"

// <windows.h> maps RemoveDirectory to RemoveDirectoryA; these are the library's own names.
#ifdef RemoveDirectory
#undef RemoveDirectory
#endif

namespace core {

// The last backslash before the first ';' that is not inside double quotes; when there is none,
// the first ':' before that point; else -1.
int SeparatorIndex(const String& path);
// The text before SeparatorIndex; when the separator is a colon or follows a colon one more byte
// is kept, so that a file in a drive root keeps the root with its backslash ("C:\file" -> "C:\").
// Empty when there is no separator.
String DirectoryPart(const String& path);
// The text up to and including the separator, ending in a backslash unless it ends with ':';
// empty when there is no separator.
String DirectoryPartWithSlash(const String& path);
// The text after the last backslash; without a backslash, after the first ':'; else the whole text.
String FileNamePart(const String& path);
// The index of the last '.' that no backslash follows; -1 when none.
int ExtensionIndex(const String& path);
// The text after that '.', empty when none.
String Extension(const String& path);

// Cuts the extension with its '.' (nothing when there is none).
void RemoveExtension(String* path);
// Keeps only the file-name part (FileNamePart).
void RemoveDirectory(String* path);
// Cuts the file-name part, keeping the final backslash (or the ':' of "C:file").
void RemoveFileName(String* path);

// Appends name to base: when name begins with a backslash, one final backslash of base is removed;
// otherwise a backslash is added unless base is empty or ends with ':' or a backslash.
void AppendPath(String* base, const String& name);
// AppendPath as a new value, except that an empty directory gives name and an empty name gives
// the directory.
String JoinPath(const String& directory, const String& name);

// Appends ext, with a '.' before it unless it starts with one. An empty ext adds nothing.
void AddExtension(String* path, const String& ext);
// Replaces the extension (or adds one) as AddExtension does; an empty ext just removes it.
void ChangeExtension(String* path, const String& ext);
// AddExtension, unless the path is blank or already has an extension.
void AddDefaultExtension(String* path, const String& ext);

// Begins with two backslashes, or with a letter, ':' and a backslash.
bool IsAbsolutePath(const String& text);

// Makes a relative path absolute against base; both are trimmed first. Leading "..\" references
// climb the base while it has a parent; then a path starting with a backslash gets the base's
// drive, "X:rest" gets the base's text after its drive inserted after the colon, and any other
// path gets the base and a backslash in front. Unless base_may_be_relative, a base that does not
// start with a backslash must be absolute. Returns true when the path was changed; an empty path
// or base, a refused base, or a path that is already absolute leave it unchanged (false).
bool MakeAbsolute(String* path, const String& base, bool base_may_be_relative);

// IsValidPath options.
enum : unsigned {
  PATH_ALLOW_STAR = 0x1,
  PATH_ALLOW_WILDCARDS = 0x2,  // '*' and '?'
  PATH_TRIM = 0x4,
};
// True when the text (after optional trimming and removal of enclosing double quotes, and of a
// leading drive letter with its colon) is non-empty, holds none of the forbidden bytes
// ("/\"<>|*?:;", less '*' or '*' and '?' by option) and no two consecutive backslashes except at
// its very start. A ':' in second place must follow a letter.
bool IsValidPath(const String& text, unsigned options);

// When path starts with base (ASCII case-insensitively) and a backslash separates them, removes
// base and the backslash and returns true; otherwise changes nothing and returns false.
bool RemoveBase(String* path, const String& base);
// Equal after trimming and removing one final backslash from each, ASCII case-insensitively.
bool SamePath(const String& a, const String& b);

// The next name of a numbered series: the decimal number at the end of the name part (before the
// extension) raised by one, keeping its width ("a9.txt" -> "a10.txt", "a007" -> "a008"); a name
// without a number gets "2" ("a.txt" -> "a2.txt"). Used to pick a free destination name.
String NextNumberedName(const String& path);

}  // namespace core
