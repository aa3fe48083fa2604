// The [[file]] tables: each entry's options, and the files that its source names.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "builder/code_page.h"
#include "builder/project_sections.h"
#include "payload/archive.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool Matches(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*')
    return Matches(pattern + 1, name) || (*name != '\0' && Matches(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

core::FileTimestamp SourceTime(const std::string& path) {
  core::FileTimestamp t;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return t;
  const time_t when = info.st_mtime;
  const std::tm* utc = std::gmtime(&when);
  if (utc == nullptr) return t;
  t.year = utc->tm_year + 1900;
  t.month = utc->tm_mon + 1;
  t.day = utc->tm_mday;
  t.hour = utc->tm_hour;
  t.minute = utc->tm_min;
  t.second = utc->tm_sec;
  return t;
}

// The regular files in folder (and its subfolders when recursive) whose names match pattern (all
// of them when pattern is null), as (path, name relative to folder) pairs appended to *found.
void CollectFiles(const fs::path& folder, bool recursive, const char* pattern,
                  std::vector<std::pair<std::string, std::string>>* found) {
  std::error_code ec;
  auto take = [&](const fs::directory_entry& e) {
    if (e.is_regular_file(ec) &&
        (pattern == nullptr || Matches(pattern, e.path().filename().string().c_str()))) {
      found->emplace_back(e.path().string(), e.path().lexically_relative(folder).generic_string());
    }
  };
  if (recursive) {
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) take(e);
  } else {
    for (const auto& e : fs::directory_iterator(folder, ec)) take(e);
  }
}

// The files of a source whose last part holds wildcards: the matching files of its folder.
bool ListMatchingFiles(Table& t, const std::string& source, const fs::path& full, bool recursive,
                       std::vector<std::pair<std::string, std::string>>* found) {
  const std::string leaf = full.filename().string();
  const fs::path base = full.parent_path();
  if (HasWildcard(base.string())) {
    t.Fail(t.Get("source"), "source", "expected wildcards only in the last part of the path");
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(base, ec)) {
    t.Fail(t.Get("source"), "source",
           "no such folder: \"" + fs::path(source).parent_path().string() + "\"");
    return false;
  }
  CollectFiles(base, recursive, leaf.c_str(), found);
  if (found->empty()) {
    t.Fail(t.Get("source"), "source", "\"" + source + "\" matches no file");
    return false;
  }
  return true;
}

// The files that source names (path, name in the archive relative to the source's base), sorted
// by that name: a pattern's matching files, a folder's files (with its subfolders unless
// recursive is given false), or the one file.
bool ListSources(Table& t, const std::string& source, bool recursive_given, bool recursive,
                 std::vector<std::pair<std::string, std::string>>* out) {
  const fs::path full = fs::path(t.context()->directory) / source;
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> found;
  if (HasWildcard(full.filename().string())) {
    if (!ListMatchingFiles(t, source, full, recursive, &found)) return false;
  } else if (fs::is_directory(full, ec)) {
    CollectFiles(full, recursive_given ? recursive : true, nullptr, &found);
  } else if (fs::is_regular_file(full, ec)) {
    found.emplace_back(full.string(), full.filename().string());
  } else {
    t.Fail(t.Get("source"), "source", "no such file or folder: \"" + source + "\"");
    return false;
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

const std::vector<std::pair<const char*, int64_t>> kKinds = {
    {"plain", 0},   {"shared", 1},     {"font", 4},         {"startup", 5},
    {"system", 6},  {"com-server", 7}, {"type-library", 8}, {"versioned", 9},
    {"driver", 10}, {"package", 11},   {"applet", 12}};

// How the files of an entry get their time: "source" (the source file's), "none" (the installed
// file's times are left alone) or a fixed local date and time.
struct FileTimeChoice {
  std::string time = "source";
  core::FileTimestamp fixed;
  bool fixed_time = false;
};

// One [[file]] entry as read: where its files come from and what every one of them gets.
struct FileEntry {
  std::string source;
  bool recursive = false;
  bool recursive_given = false;
  std::string folder;  // the folder in the archive that the files go to
  std::string rename;  // the archive name of the one file, when renamed
  bool renamed = false;
  ArchiveFile proto;  // kind, options, attributes and texts of every file of the entry
  FileTimeChoice time;
};

// The kind, the overwrite mode and the option bits (raw and by name).
void ReadFileOptions(Table& t, ArchiveFile* proto) {
  t.Choice("kind", kKinds, 0, 0xFFFFFFFFll, &proto->kind);
  uint32_t overwrite = 0x4;
  t.Choice("overwrite",
           {{"always", 0x4},
            {"if-exists", 0x8},
            {"if-absent", 0xC},
            {"if-not-newer", 0x10},
            {"no-test", 0}},
           0, 0x1C, &overwrite);
  proto->options = overwrite;
  uint32_t raw = 0;
  if (t.U32("options", &raw)) proto->options |= raw;
  const std::pair<const char*, uint32_t> bits[] = {{"desktop_shortcut", 0x1},
                                                   {"start_menu_shortcut", 0x2},
                                                   {"shared", 0x20},
                                                   {"to_uninstall_folder", 0x40}};
  for (const auto& [key, bit] : bits) {
    bool on = false;
    if (t.Bool(key, &on) && on) {
      // The installer makes a file's own shortcuts only for plain and startup files: on any
      // other kind the shortcut would silently not be made.
      if (bit <= 0x2 && proto->kind != 0 && proto->kind != 5) {
        t.Fail(t.Get(key), key,
               "a file's own shortcuts are made only for the kinds \"plain\" and \"startup\"; "
               "use a [[shortcut]] entry for this file");
        return;
      }
      proto->options |= bit;
    }
  }
}

// The file attributes: a whole number, or a list of attribute names.
void ReadAttributes(Table& t, ArchiveFile* proto) {
  const toml::node* attributes = t.Get("attributes");
  if (attributes == nullptr) return;
  if (attributes->is_integer()) {
    t.U32("attributes", &proto->attributes);
  } else if (attributes->is_array()) {
    proto->attributes = 0;
    for (const toml::node& a : *attributes->as_array()) {
      static const std::pair<const char*, uint32_t> kNames[] = {
          {"read-only", 0x1}, {"hidden", 0x2},      {"system", 0x4},
          {"archive", 0x20},  {"temporary", 0x100}, {"offline", 0x1000}};
      bool ok = false;
      for (const auto& [name, bit] : kNames) {
        if (a.is_string() && a.as_string()->get() == name) {
          proto->attributes |= bit;
          ok = true;
        }
      }
      if (!ok) {
        t.Fail(&a, "attributes",
               "expected a list of \"read-only\", \"hidden\", \"system\", \"archive\", "
               "\"temporary\", \"offline\"");
      }
    }
  } else {
    t.Expected(*attributes, "attributes", "a list of attribute names or a whole number");
  }
}

// The kind's text (under one of its names), the shortcut's fields, the destination and the
// package option.
void ReadRecordTexts(Table& t, ArchiveFile* proto) {
  int texts = 0;
  for (const char* key : {"text", "version", "font_name", "applet_name", "shortcut_name"}) {
    if (t.Text(key, &proto->kind_text)) ++texts;
  }
  if (texts > 1) {
    t.context()->Fail(t.Line(), t.Key("text"),
                      "expected only one of text, version, font_name, applet_name, shortcut_name");
  }
  t.Text("shortcut_icon", &proto->shortcut_icon);
  t.Text("shortcut_arguments", &proto->shortcut_arguments);
  t.Text("shortcut_working_folder", &proto->shortcut_working_folder);
  t.Text("destination", &proto->destination_override);
  t.U32("package_option", &proto->package_option);
}

FileTimeChoice ReadFileTime(Table& t) {
  FileTimeChoice choice;
  const toml::node* time_node = t.Get("time");
  if (time_node != nullptr && time_node->is_string()) {
    t.Text("time", &choice.time);
    if (choice.time != "source" && choice.time != "none") {
      t.Fail(time_node, "time", "expected \"source\", \"none\" or a local date and time");
    }
  } else if (time_node != nullptr) {
    choice.fixed_time = t.Timestamp("time", &choice.fixed);
  }
  return choice;
}

// Reads every key of the entry; false when the project has failed (a missing source included).
bool ReadFileEntry(Table& t, FileEntry* entry) {
  Context* context = t.context();
  if (!t.Text("source", &entry->source)) {
    if (!context->Failed())
      context->Fail(t.Line(), t.Key("source"), "missing; expected a file, folder or pattern");
    return false;
  }
  entry->recursive_given = t.Bool("recursive", &entry->recursive);
  t.Text("folder", &entry->folder);
  entry->renamed = t.Text("name", &entry->rename);
  ReadFileOptions(t, &entry->proto);
  ReadAttributes(t, &entry->proto);
  ReadRecordTexts(t, &entry->proto);
  entry->time = ReadFileTime(t);
  t.Finish();
  return !context->Failed();
}

// Appends the file at path (relative: its name below the source's base) as an archived file of
// the entry, under prefix in the archive; false with the project failed when it cannot be read
// or is too large.
bool AddFile(Table& t, const FileEntry& entry, const std::string& prefix, const std::string& path,
             const std::string& relative, Project* project) {
  ArchiveFile file = entry.proto;
  const std::string name = Backslashed(entry.renamed ? entry.rename : relative);
  uint32_t unmapped = 0;
  if (!Utf8ToCp1252(prefix.empty() ? name : prefix + "\\" + name, &file.source_name, &unmapped)) {
    t.Fail(t.Get("source"), "source",
           "the name of \"" + path + "\" holds " + CodePointName(unmapped) +
               ", a character that the installer's code page 1252 cannot show");
    return false;
  }
  // The contents are read when the archive is written, a block at a time.
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(path, size_error);
  std::ifstream probe(path, std::ios::binary);
  if (size_error || !probe) {
    t.Fail(t.Get("source"), "source", "cannot read the file \"" + path + "\"");
    return false;
  }
  file.source_path = ToString(path);
  file.source_size = static_cast<int64_t>(size);
  if (size > static_cast<std::uintmax_t>(payload::kMaxArchivedFileSize)) {
    t.Fail(t.Get("source"), "source", "the file \"" + path + "\" is larger than 1 GiB");
    return false;
  }
  if (entry.time.fixed_time) {
    file.file_time = entry.time.fixed;
  } else if (entry.time.time == "source") {
    file.file_time = SourceTime(path);
  }
  if (file.kind == 4 && file.kind_text.IsEmpty()) {
    if (!Utf8ToCp1252(fs::path(path).stem().string(), &file.kind_text, &unmapped)) {
      file.kind_text = ToString(fs::path(path).stem().string());
    }
  }
  project->files.push_back(std::move(file));
  project->file_sources.push_back(path);
  return true;
}

// Appends every file that the entry's source names; false with the project failed otherwise.
bool AddEntryFiles(Table& t, const FileEntry& entry, Project* project) {
  std::vector<std::pair<std::string, std::string>> found;
  if (!ListSources(t, entry.source, entry.recursive_given, entry.recursive, &found)) return false;
  std::error_code ec;
  if (entry.renamed &&
      !fs::is_regular_file(fs::path(t.context()->directory) / entry.source, ec)) {
    t.Fail(t.Get("name"), "name", "expected a source that is one file");
    return false;
  }
  std::string prefix = Backslashed(entry.folder);
  while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  for (const auto& [path, relative] : found) {
    if (!AddFile(t, entry, prefix, path, relative, project)) return false;
  }
  return true;
}

}  // namespace

void ReadFiles(Table& root, Project* project) {
  for (Table t : root.Tables("file")) {
    FileEntry entry;
    if (!ReadFileEntry(t, &entry) || !AddEntryFiles(t, entry, project)) return;
  }
}

}  // namespace builder
