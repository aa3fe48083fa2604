// The section writer and the engine image over the real engine, checked by the system itself:
// the image checksum against imagehlp's, the installer and the stripped image mapped by the
// loader, and the payload read from the loader's mapping.
#include "builder/payload_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/pe_writer.h"
#include "core/file.h"
#include "core/win32.h"
#include "payload/container.h"

namespace payload {
namespace {

// Reads a little-endian number starting at the highest byte: the bytes 40 01 00 00 give 0x140. The
// cast stops bytes from 0x80 up from being sign-extended over the rest. There is no bounds check,
// so at + 3 must lie inside the string.
uint32_t Get32(const core::String& s, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The build may pass a Unix path, and Wine shows the Unix root as drive Z: by default, so
// "/build/x" becomes "Z:\build\x". Other paths only get their slashes turned.
std::string WinePath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A file that cannot be opened gives an empty string, which the caller has to check. Binary mode
// matters: text mode would change line ends and stop at a 0x1A byte.
core::String ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return core::String(bytes.data(), static_cast<int>(bytes.size()));
}

bool WriteWhole(const std::string& path, const core::String& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.Text(), bytes.Length());
  return static_cast<bool>(file);
}

// imagehlp's checksum of a file's bytes: the header's value and the computed one.
bool SystemChecksum(const core::String& bytes, DWORD* stored, DWORD* computed) {
  using CheckSumFn = PIMAGE_NT_HEADERS(WINAPI*)(PVOID, DWORD, PDWORD, PDWORD);
  HMODULE imagehlp = LoadLibraryA("imagehlp.dll");
  if (imagehlp == nullptr) return false;
  auto check_sum = reinterpret_cast<CheckSumFn>(
      reinterpret_cast<void*>(GetProcAddress(imagehlp, "CheckSumMappedFile")));
  // CheckSumMappedFile returns null for bytes that are not a PE image. It only reads the buffer,
  // although its parameter is not const.
  bool ok = check_sum != nullptr &&
            check_sum(const_cast<char*>(bytes.Text()), static_cast<DWORD>(bytes.Length()), stored,
                      computed) != nullptr;
  FreeLibrary(imagehlp);
  return ok;
}

class PayloadWriterWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = ReadWhole(WinePath(VANTORELL_ENGINE_DIR "/vantorell.exe"));
    // Stops the test when the engine was not found or read, before Get32 looks up header fields in
    // an empty string.
    ASSERT_GT(engine_.Length(), 4096);
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof(temp), temp), 0u);
    // The process number keeps test runs at the same time out of each other's folders.
    dir_ = std::string(temp) + "vt-payload-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
  }
  void TearDown() override {
    // The files go first because RemoveDirectoryA removes only an empty folder. Windows does not
    // delete a mapped image, so a test must free its modules before it ends.
    for (const std::string& path : written_) DeleteFileA(path.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::string Save(const char* name, const core::String& bytes) {
    std::string path = dir_ + "\\" + name;
    EXPECT_TRUE(WriteWhole(path, bytes)) << path;
    written_.push_back(path);
    return path;
  }

  // The contents are the same on every call, so a test can compare what it reads back with what it
  // wrote. The one file size, 11, has to match the length of the archive text.
  builder::PayloadContents Contents() {
    builder::PayloadContents c;
    for (int i = 0; i < 500; ++i) c.settings.AppendInt(i * 7);
    c.file_sizes.Append(11);
    c.archive = "eleven byte";
    return c;
  }

  core::String engine_;
  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(PayloadWriterWin32, ImageChecksumAgreesWithTheLinkerAndTheSystem) {
  // Offset 60 of the DOS header holds the position of the PE header. The checksum lies 88 bytes
  // behind that: 4 for the signature, 20 for the file header and 64 into the optional header.
  const int pe = static_cast<int>(Get32(engine_, 60));
  EXPECT_NE(Get32(engine_, pe + 88), 0u) << "the linker wrote no checksum to compare with";
  EXPECT_EQ(builder::PeImageChecksum(engine_.Text(), engine_.Length(), pe),
            Get32(engine_, pe + 88));

  core::String installer, error;
  ASSERT_TRUE(builder::WriteInstaller(engine_, Contents(), &installer, &error)) << error.Text();
  DWORD stored = 0, computed = 0;
  ASSERT_TRUE(SystemChecksum(installer, &stored, &computed));
  EXPECT_EQ(stored, computed);
  // Uses the engine's header position on the installer, so it also checks that adding the payload
  // did not move the PE header.
  EXPECT_EQ(stored, Get32(installer, pe + 88));
}

TEST_F(PayloadWriterWin32, LoaderMapsTheInstallerAndTheStrippedImage) {
  core::String installer, error;
  const builder::PayloadContents contents = Contents();
  ASSERT_TRUE(builder::WriteInstaller(engine_, contents, &installer, &error)) << error.Text();
  const std::string path = Save("setup.exe", installer);

  // With this flag the loader maps the sections at their virtual addresses but neither loads the
  // imported libraries nor runs the entry point, so the installer does not start inside the test.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << GetLastError();
  const char* base = reinterpret_cast<const char*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  {
    core::File file;
    ASSERT_EQ(file.Open(core::String(path.c_str()), core::FOPEN_FOR_READING), 0);
    PayloadInfo info;
    LoadPayload(file, file.Size64(), base, nt->OptionalHeader.SizeOfImage, &info);
    // The payload is used where the loader mapped it and is not copied. The module must therefore
    // stay loaded while info is in use, which is why the block ends before the last FreeLibrary.
    EXPECT_EQ(info.section_data, base + info.section.virtual_address);
    EXPECT_TRUE(info.settings.Data() == contents.settings);
    EXPECT_EQ(std::string(info.section_data + info.header.archive_offset, 11), "eleven byte");

    // The image is rebuilt from the installer file, and its length is rounded up to whole pages:
    // an engine of 0x1234 bytes gives 0x2000, and one of exactly 0x2000 stays as it is.
    EngineImage image;
    ASSERT_EQ(BuildEngineImage(file, info.file_size, info.section, info.header.engine_checksum,
                               true, true, &image),
              0);
    // The engine again, with the zeros that put the section's data on a page of the file.
    EXPECT_EQ(image.bytes.Length(), (engine_.Length() + 0xFFF) / 0x1000 * 0x1000);
    const std::string stripped = Save("uninstall.exe", image.bytes);
    HMODULE again = LoadLibraryExA(stripped.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(again, nullptr) << GetLastError();
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(again);
    const auto* nt2 = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        reinterpret_cast<const char*>(again) + dos->e_lfanew);
    // These headers come from the engine's plain file bytes, the others from a mapped image. They
    // can be compared because the loader maps the headers at the same offsets as in the file.
    const auto* engine_nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(engine_.Text() + Get32(engine_, 60));
    // Equal values show that the payload section is gone from the headers as well, not only from
    // the bytes.
    EXPECT_EQ(nt2->OptionalHeader.SizeOfImage, engine_nt->OptionalHeader.SizeOfImage);
    EXPECT_EQ(nt2->FileHeader.NumberOfSections, engine_nt->FileHeader.NumberOfSections);
    FreeLibrary(again);
  }
  FreeLibrary(module);
}

}  // namespace
}  // namespace payload
