// The rollback journal's record, the aside names and the folders a creation would add.
#include "engine/rollback_journal.h"

#include "core/path.h"

namespace engine {
namespace {

// Keeps the ordered record of a run's changes and works out the aside names and missing folders
// that go with it. Entries are appended as changes happen, so a rollback can walk them from the
// end. Building and recognising an aside name share the constants below and must change together.
constexpr char kAsidePrefix[] = "~vrb";
constexpr char kAsideExtension[] = ".tmp";
constexpr int kAsideDigits = 4;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A path that no folder creation makes: empty, a drive root ("C:" or "C:\"), or a UNC share
// ("\\server\share") or less.
bool IsRootLike(const core::String& path) {
  if (path.Length() <= 3) return true;
  // After the leading pair, "\\srv\share" has one separator and counts as a root;
  // "\\srv\share\app" has two and does not.
  if (path.StartsWith("\\\\")) {
    int separators = 0;
    for (int i = 2; i < path.Length(); ++i) {
      if (path[i] == '\\') ++separators;
    }
    return separators < 2;
  }
  return false;
}

}  // namespace

bool RollbackJournal::Add(const RollbackEntry& entry) {
  if (!open_) return false;
  entries_.Append(entry);
  return true;
}

bool RollbackJournal::DropLatest(RollbackKind kind, const core::String& path,
                                 RollbackEntry* removed) {
  // Searches from the end because a path can be journaled more than once. Equals is exact, so the
  // path must be spelled as it was when added.
  for (int i = entries_.Count() - 1; i >= 0; --i) {
    const RollbackEntry& entry = entries_.At(i);
    if (entry.kind != kind || !entry.path.Equals(path)) continue;
    *removed = entry;
    // entry refers into the vector, so it had to be copied out before this.
    entries_.Delete(i);
    return true;
  }
  return false;
}

core::String AsideName(const core::String& folder, int number) {
  core::String name(kAsidePrefix);
  // The mask makes numbers wrap at 65536; 6703 is 0x1A2F and gives "~vrb1A2F.tmp".
  const core::String digits = core::String::FromHex64(static_cast<uint64_t>(number & 0xFFFF),
                                                      kAsideDigits);
  for (int i = 0; i < digits.Length(); ++i) {
    const char c = digits[i];
    name.AppendChar(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  name.Append(kAsideExtension);
  return core::JoinPath(folder, name);
}

bool IsAsideName(const core::String& file_name) {
  // sizeof counts the terminating zero, hence the -1; a matching name has 4 + 4 + 4 = 12
  // characters.
  const int prefix = static_cast<int>(sizeof(kAsidePrefix)) - 1;
  const int extension = static_cast<int>(sizeof(kAsideExtension)) - 1;
  if (file_name.Length() != prefix + kAsideDigits + extension) return false;
  if (!file_name.StartsWith(kAsidePrefix, true)) return false;
  for (int i = prefix; i < prefix + kAsideDigits; ++i) {
    if (!IsHex(file_name[i])) return false;
  }
  core::String tail;
  tail.Append(file_name.Text() + prefix + kAsideDigits);
  return tail.EqualsNoCase(kAsideExtension);
}

core::Vector<core::String> MissingFolders(const core::String& directory,
                                          bool (*exists)(const core::String& folder)) {
  core::Vector<core::String> inner_first;
  core::String probe = directory;
  while (probe.Length() > 0 && probe[probe.Length() - 1] == '\\' && !IsRootLike(probe)) {
    probe.SetLength(probe.Length() - 1);
  }
  // For "C:\A\B\C" with only "C:\A" present, this collects "C:\A\B\C", then "C:\A\B", and stops;
  // the loop at the end reverses them.
  while (!IsRootLike(probe) && !exists(probe)) {
    inner_first.Append(probe);
    const core::String parent = core::DirectoryPart(probe);
    // A parent that is no shorter would keep this loop running forever.
    if (parent.Length() >= probe.Length()) break;
    probe = parent;
    while (probe.Length() > 0 && probe[probe.Length() - 1] == '\\' && !IsRootLike(probe)) {
      probe.SetLength(probe.Length() - 1);
    }
  }
  core::Vector<core::String> outer_first;
  for (int i = inner_first.Count() - 1; i >= 0; --i) outer_first.Append(inner_first[i]);
  return outer_first;
}

}  // namespace engine
