// Reading a project file: its sections in order, then what follows from them.
#include "builder/project.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builder/project_sections.h"
#include "builder/project_table.h"
#include "builder/toml_text.h"
#include "payload/settings_flags.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

// Only a backslash counts as a folder separator, and a dot before the last one belongs to a
// folder: dir.v2\readme has no extension, a\B.TXT gives txt, and a name ending in a dot gives an
// empty text.
std::string Extension(const core::String& name) {
  const std::string s(name.Text(), name.Length());
  const size_t slash = s.find_last_of('\\');
  const size_t dot = s.find_last_of('.');
  std::string e = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                      ? ""
                      : s.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The project's sections in their fixed order (the first fault decides the error).
void ReadSections(Table& root, Project* project) {
  Context* context = root.context();
  SettingsData& s = project->settings;
  s.product_name.Clear();
  ReadOptions(root.Sub("options"), &s);
  ReadProduct(root.Sub("product"), &s);
  // Placed between the readers so that a missing product table is reported in the fixed order; an
  // earlier fault stays the one reported.
  if (!root.Has("product") && !context->Failed()) {
    context->Fail(0, "product.name", "missing; expected the product's name as a text");
  }
  ReadFolders(root.Sub("folders"), &s);
  ReadInstall(root.Sub("install"), &s);
  ReadWindow(root.Sub("window"), &s);
  ReadBatches(root.Sub("batches"), &s);
  ReadTexts(root, "licence", payload::kMaxLicenceTexts, &s.licence_texts);
  ReadTexts(root, "readme", payload::kMaxReadmeTexts, &s.readme_texts);
  ReadDeletions(root, &s);
  ReadAssociations(root, &s);
  ReadShortcuts(root, &s);
  ReadRegistry(root, &s);
  ReadAutoClose(root, &s);
  ReadFirewall(root, &s);
  ReadLanguages(root, &s);
  ReadOutput(root.Sub("output"), project);
  ReadFiles(root, project);
  root.Finish();
}

// The settings that follow from the others: the first volume's identifier (from the product's
// name when not given), the packed-blocks bit and the LZMA-blocks bit (from [output]; LZMA
// blocks only where blocks are packed).
void DeriveSettings(Project* project) {
  SettingsData& s = project->settings;
  if (s.first_volume_id == 0) {
    const core::String seed = s.product_name;
    // Setting the lowest bit keeps the identifier from being 0, the value that means not given: a
    // checksum of 0 gives 1 and 0x1234 gives 0x1235. The same name gives the same identifier in
    // each build.
    s.first_volume_id = seed.Checksum() | 1;
  }
  if (project->output.packed) {
    s.F1 |= payload::kF1PackedBlocks;
  } else {
    // Both branches write the bit, so [output] decides it whatever the section readers left in F1;
    // F3 below is treated alike.
    s.F1 &= ~payload::kF1PackedBlocks;
  }
  if (project->output.packed && project->output.packing == Packing::kLzma) {
    s.F3 |= payload::kF3LzmaBlocks;
  } else {
    s.F3 &= ~payload::kF3LzmaBlocks;
  }
}

// Puts the files (with their sources) in the grouped order: by extension, then by name; the
// project's order among equal ones.
void GroupFiles(Project* project) {
  // Sorts indices instead of the files, so that one order can be applied to files and
  // file_sources, which must stay parallel: b.txt, a.dll, a.txt gives 1, 2, 0.
  std::vector<size_t> order(project->files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const ArchiveFile& fa = project->files[a];
    const ArchiveFile& fb = project->files[b];
    // Extensions compare without regard to case, but names compare byte by byte, so A.TXT comes
    // before a.txt.
    const std::string ea = Extension(fa.source_name), eb = Extension(fb.source_name);
    if (ea != eb) return ea < eb;
    return std::string(fa.source_name.Text(), fa.source_name.Length()) <
           std::string(fb.source_name.Text(), fb.source_name.Length());
  });
  std::vector<ArchiveFile> files;
  std::vector<std::string> sources;
  for (size_t i : order) {
    // Each index occurs once, so no file is moved from twice; the old vectors may be replaced only
    // after the loop has read them.
    files.push_back(std::move(project->files[i]));
    sources.push_back(project->file_sources[i]);
  }
  project->files = std::move(files);
  project->file_sources = std::move(sources);
}

}  // namespace

bool ReadWholeFile(const std::string& path, core::String* out) {
  // Binary mode keeps line ends as stored. An empty file is no failure, and *out stays untouched
  // when the file cannot be opened.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  *out = ToString(buffer.str());
  return true;
}

// Starts from a fresh Project and stops at the first stage that fails, so *project may be partly
// filled when false is returned.
bool LoadProjectText(const std::string& text, const std::string& name, const std::string& directory,
                     Project* project, std::string* error) {
  *project = Project();
  project->path = name;
  project->directory = directory;
  Context context{name, directory, ""};
  std::string ascii;
  if (!AsciiTomlText(text, name, &ascii, error)) return false;
  // parsed has to outlive root, which is given a pointer to its table.
  toml::parse_result parsed = toml::parse(ascii, name);
  if (!parsed) {
    *error = SyntaxError(parsed.error(), name);
    return false;
  }
  Table root(&context, &parsed.table(), "");
  ReadSections(root, project);
  // The section readers' faults are gathered in context, not returned, so this test must come
  // before anything is derived from the settings.
  if (context.Failed()) {
    *error = context.error;
    return false;
  }
  DeriveSettings(project);
  if (project->output.group_files) GroupFiles(project);
  return true;
}

bool LoadProject(const std::string& path, Project* project, std::string* error) {
  core::String text;
  if (!ReadWholeFile(path, &text)) {
    *error = path + ": cannot read the project file";
    return false;
  }
  std::string directory = fs::path(path).parent_path().string();
  // A bare setup.toml has an empty parent path, which becomes the current folder.
  if (directory.empty()) directory = ".";
  return LoadProjectText(std::string(text.Text(), text.Length()), path, directory, project, error);
}

}  // namespace builder
