// Fuzz target: the builder's project reader over arbitrary project texts. A project file is
// written by people and by other tools; every text must be read to an answer (the project, or an
// error that names the file and line) without crashing, hanging or reading outside the text. The
// project's folder holds a few small files, so that texts naming them get past the file reads
// into the readers of what the files hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/project.h"

namespace {

std::string& ProjectFolder() {
  static std::string folder;
  return folder;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "vantorell-project-fuzz";
  std::filesystem::create_directories(folder / "dir");
  WriteFile(folder / "a.txt", "text\r\n");
  WriteFile(folder / "dir" / "b.dat", std::string(300, 'b'));
  WriteFile(folder / "lang.toml", "name = \"Deutsch\"\n[strings]\n15 = \"Fertig\"\n");
  ProjectFolder() = folder.string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  builder::Project project;
  std::string error;
  const bool loaded = builder::LoadProjectText(text, "fuzz.toml", ProjectFolder(), &project, &error);
  // A refusal always says why.
  if (!loaded && error.empty()) {
    std::fprintf(stderr, "a project refused without a reason\n");
    std::abort();
  }
  return 0;
}
