/*
 * Splits, joins, completes and checks path texts by scanning for backslashes, colons, dots and
 * quotes, keeping no state between calls. Directory queries go through SeparatorIndex, which stops
 * at an unquoted semicolon, while the file-name functions take the plain last backslash, so the
 * two groups can split a text holding a semicolon at different places. The extension editors rest
 * on ExtensionIndex, and MakeAbsolute climbs its base through DirectoryPart.
 */
#include "core/path.h"

namespace core {

namespace {

bool IsDriveStart(const String& text) {
  return text.Length() >= 2 && IsLetter(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The end of the part of a path that SeparatorIndex looks at: the first ';' outside quotes.
int SearchEnd(const String& path) {
  bool quoted = false;
  for (int i = 0; i < path.Length(); ++i) {
    const char c = path[i];
    if (c == '"') {
      // A quote that is never closed leaves this set up to the end, so a later semicolon no longer
      // cuts the search short.
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      return i;
    }
  }
  return path.Length();
}

int LastBackslash(const String& path) { return path.FindLastChar('\\'); }

}  // namespace

int SeparatorIndex(const String& path) {
  const int end = SearchEnd(path);
  for (int i = end - 1; i >= 0; --i) {
    if (path[i] == '\\') return i;
  }
  // Reached only without a backslash in the searched part, so "C:dir\x" splits at the backslash
  // and "C:x" at index 1.
  for (int i = 0; i < end; ++i) {
    if (path[i] == ':') return i;
  }
  return -1;
}

String DirectoryPart(const String& path) {
  const int separator = SeparatorIndex(path);
  if (separator < 0) return String();
  int keep = separator;
  // For "C:\file" the separator is 2 and follows the colon, so 3 bytes stay; "C:\a\b" has
  // separator 4 and gives "C:\a". For "C:file" the colon itself is kept, giving "C:".
  if (path[separator] == ':' || (separator > 0 && path[separator - 1] == ':')) ++keep;
  return path.Left(keep);
}

String DirectoryPartWithSlash(const String& path) {
  const int separator = SeparatorIndex(path);
  if (separator < 0) return String();
  String result = path.Left(separator + 1);
  if (!result.EndsWith(':') && !result.EndsWith('\\')) result.AppendChar('\\');
  return result;
}

String FileNamePart(const String& path) {
  int separator = LastBackslash(path);
  if (separator < 0) separator = path.FindChar(':');
  if (separator < 0) return path;
  return path.Mid(separator + 1);
}

int ExtensionIndex(const String& path) {
  for (int i = path.Length() - 1; i >= 0; --i) {
    const char c = path[i];
    if (c == '.') return i;
    // Stopping here keeps a dot in a folder name, as in "v1.2\readme", from passing for an
    // extension.
    if (c == '\\') return -1;
  }
  return -1;
}

String Extension(const String& path) {
  const int dot = ExtensionIndex(path);
  return dot < 0 ? String() : path.Mid(dot + 1);
}

void RemoveExtension(String* path) {
  const int dot = ExtensionIndex(*path);
  if (dot >= 0) path->DeleteFrom(dot);
}

void RemoveDirectory(String* path) { *path = FileNamePart(*path); }

void RemoveFileName(String* path) {
  int separator = LastBackslash(*path);
  if (separator < 0) separator = path->FindChar(':');
  if (separator < 0) {
    // Without a separator the whole text is the file name, so nothing remains.
    path->Clear();
  } else {
    path->DeleteFrom(separator + 1);
  }
}

void AppendPath(String* base, const String& name) {
  if (name.StartsWith('\\')) {
    if (base->EndsWith('\\')) base->DeleteLast(1);
  } else if (!base->IsEmpty() && !base->EndsWith(':') && !base->EndsWith('\\')) {
    base->AppendChar('\\');
  }
  base->Append(name);
}

String JoinPath(const String& directory, const String& name) {
  // These two checks matter because AppendPath with an empty name would still add a backslash,
  // turning "a" into "a\".
  if (directory.IsEmpty()) return name;
  if (name.IsEmpty()) return directory;
  String result = directory;
  AppendPath(&result, name);
  return result;
}

void AddExtension(String* path, const String& ext) {
  if (ext.IsEmpty()) return;
  if (!ext.StartsWith('.')) path->AppendChar('.');
  path->Append(ext);
}

void ChangeExtension(String* path, const String& ext) {
  // The old extension has to go first, or AddExtension would turn "a.txt" into "a.txt.log" instead
  // of "a.log".
  RemoveExtension(path);
  AddExtension(path, ext);
}

void AddDefaultExtension(String* path, const String& ext) {
  // A name ending in a dot counts as having an extension, so "readme." gets no default.
  if (path->IsBlank() || ExtensionIndex(*path) >= 0) return;
  AddExtension(path, ext);
}

bool IsAbsolutePath(const String& text) {
  if (text.StartsWith("\\\\")) return true;
  return IsDriveStart(text) && text.Length() >= 3 && text[2] == '\\';
}

bool MakeAbsolute(String* path, const String& base_in, bool base_may_be_relative) {
  // All work is done on copies, so each return of false leaves the caller's path as it was,
  // untrimmed.
  String work = *path;
  String base = base_in;
  work.Trim();
  base.Trim();
  if (work.IsEmpty() || base.IsEmpty()) return false;
  if (!base_may_be_relative && !base.StartsWith('\\') && !IsAbsolutePath(base)) return false;
  // An absolute path (UNC or drive root) stays as it is.
  if (IsAbsolutePath(work)) return false;

  // A final backslash of the base (other than that of a drive root) names no component.
  if (base.Length() > 1 && base.EndsWith('\\') &&
      !(base.Length() == 3 && IsDriveStart(base))) {
    // With the backslash left on, DirectoryPart of "C:\work\" would give "C:\work", and the first
    // "..\" would climb nothing.
    base.DeleteLast(1);
  }
  while (work.StartsWith("..\\")) {
    const String parent = DirectoryPart(base);
    // DirectoryPart of "C:\" is "C:\" again, so the comparison ends the climb at a drive root.
    // From "C:\a\b", "..\..\x" passes "C:\a" and "C:\" and becomes "C:\x".
    if (parent.IsEmpty() || parent.Equals(base)) break;
    work.DeleteFirst(3);
    base = parent;
  }

  String result;
  if (work.StartsWith('\\')) {
    // A path starting with a backslash lacks only a drive, which a base such as "\\server\share"
    // can't supply.
    if (!IsDriveStart(base)) return false;
    result = base.Left(2);
    result.Append(work);
  } else if (IsDriveStart(work) && (work.Length() == 2 || work[2] != '\\')) {
    // The path's own drive wins: "D:x" against "C:\work" takes "\work" from the base and becomes
    // "D:\work\x".
    const String inserted = IsDriveStart(base) ? base.Mid(2) : base;
    const String rest = work.Mid(2);
    result = work.Left(2);
    result.Append(inserted);
    if (!inserted.IsEmpty() && !inserted.EndsWith('\\') && !rest.IsEmpty()) {
      result.AppendChar('\\');
    }
    result.Append(rest);
  } else {
    result = base;
    // Only a base such as the drive root "C:\" can still end in a backslash here.
    if (!result.EndsWith('\\')) result.AppendChar('\\');
    result.Append(work);
  }
  // The text can come out unchanged, as "D:x" does against the base "C:", which has nothing after
  // its drive to insert.
  if (result.Equals(*path)) return false;
  *path = result;
  return true;
}

bool IsValidPath(const String& text_in, unsigned options) {
  String text = text_in;
  if (options & PATH_TRIM) text.Trim();
  if (text.IsEmpty()) return false;
  if (text.Length() >= 2 && text.StartsWith('"') && text.EndsWith('"')) {
    text = text.Mid(1, text.Length() - 2);
    if (text.IsEmpty()) return false;
  }
  if (text.Length() >= 2 && text[1] == ':') {
    if (!IsLetter(static_cast<unsigned char>(text[0]))) return false;
    // The drive's colon must go before the search below, which forbids every colon; the letter
    // stays, so "C:\a" is checked as "C\a".
    text.Delete(1, 1);
  }
  const char* forbidden = "/\"<>|*?:;";
  if (options & PATH_ALLOW_WILDCARDS) {
    forbidden = "/\"<>|:;";
  } else if (options & PATH_ALLOW_STAR) {
    forbidden = "/\"<>|?:;";
  }
  if (text.FindAnyOf(forbidden) >= 0) return false;
  // Searching from index 1 lets the leading pair of "\\server" pass, while a third backslash there
  // is found and refused.
  const int doubled = text.Find("\\\\", kToZero, 1);
  return doubled < 0;
}

bool RemoveBase(String* path, const String& base) {
  // The path must be longer than the base, which also makes the index base.Length() below valid.
  if (base.IsEmpty() || path->Length() <= base.Length()) return false;
  if (!path->StartsWith(base.Text(), true)) return false;
  if (base.EndsWith('\\')) {
    path->DeleteFirst(base.Length());
    return true;
  }
  // Demanding the backslash keeps the base "C:\a" from matching "C:\ab".
  if ((*path)[base.Length()] != '\\') return false;
  path->DeleteFirst(base.Length() + 1);
  return true;
}

bool SamePath(const String& a_in, const String& b_in) {
  String a = a_in;
  String b = b_in;
  a.Trim();
  b.Trim();
  // Just one backslash goes, so "C:\" equals "C:" but "a\\" differs from "a".
  if (a.EndsWith('\\')) a.DeleteLast(1);
  if (b.EndsWith('\\')) b.DeleteLast(1);
  return a.EqualsNoCase(b);
}

String NextNumberedName(const String& path) {
  int name_start = LastBackslash(path) + 1;
  if (name_start == 0) {
    const int colon = path.FindChar(':');
    if (colon >= 0) name_start = colon + 1;
  }
  int stem_end = ExtensionIndex(path);
  // Covers both no dot at all and a dot lying before the colon that starts the name.
  if (stem_end < name_start) stem_end = path.Length();
  int digits_start = stem_end;
  // The bound at name_start keeps digits of a folder or drive part out of the number.
  while (digits_start > name_start && IsDigit(static_cast<unsigned char>(path[digits_start - 1]))) {
    --digits_start;
  }
  String number;
  if (digits_start == stem_end) {
    number = "2";
  } else {
    // The number stays text, so its length is not bounded by an integer type and leading zeros
    // survive.
    number = path.Mid(digits_start, stem_end - digits_start);
    // Decimal increment of the digit text, carrying leftwards; a carry out adds a digit.
    int i = number.Length() - 1;
    for (; i >= 0; --i) {
      if (number[i] != '9') {
        number.SetAt(i, static_cast<char>(number[i] + 1));
        break;
      }
      number.SetAt(i, '0');
    }
    // The index falls below zero only when each digit was a 9: "99" has become "00" and now turns
    // into "100".
    if (i < 0) number.Insert(0, "1");
  }
  String result = path.Left(digits_start);
  result.Append(number);
  result.Append(path.Mid(stem_end));
  return result;
}

}  // namespace core
