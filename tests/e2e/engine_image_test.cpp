// The engine's executable as built: a stripped 32-bit GUI program that needs no run-time DLL of
// the compiler, with its icon and its manifest inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_process.h"

namespace install {
namespace {

// Reads the built engine as a file and checks it without running it. SetUp loads the bytes and
// finds the PE headers in them; the header test reads nt_ directly and walks the import table
// through Offset, which turns addresses of the loaded image into places in the file. The two
// resource tests map the same file again as data and let Windows find the icon and manifest. A
// fatal failure in SetUp skips the test body, so the tests can rely on nt_ being set.
class EngineImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream file(EnginePath(), std::ios::binary);
    ASSERT_TRUE(file) << EnginePath();
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes_.size(), sizeof(IMAGE_DOS_HEADER));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    // The whole 32-bit header must lie inside the file before nt_ is read through; a truncated
    // file stops here instead of giving reads past the buffer.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32), bytes_.size());
    nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + dos->e_lfanew);
    ASSERT_EQ(nt_->Signature, IMAGE_NT_SIGNATURE);
  }

  // The file offset of a relative virtual address, or 0 when no section holds it.
  size_t Offset(uint32_t rva) const {
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt_);
    for (int i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
      // The size in the file is the limit, since memory beyond it has no bytes there. With
      // VirtualAddress 0x3000 and PointerToRawData 0x1200, address 0x3010 gives 0x10 + 0x1200 =
      // 0x1210.
      if (rva >= section->VirtualAddress &&
          rva < section->VirtualAddress + section->SizeOfRawData) {
        return rva - section->VirtualAddress + section->PointerToRawData;
      }
    }
    return 0;
  }

  // Walks the descriptor array to the entry without a name that ends it. An image without imports
  // gives an empty list, and an address outside the sections ends the walk early.
  std::vector<std::string> ImportedLibraries() const {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& dir =
        nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t at = Offset(dir.VirtualAddress);
    if (dir.Size == 0 || at == 0) return names;
    for (; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes_.size();
         at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(bytes_.data() + at);
      if (entry->Name == 0) break;
      const size_t name = Offset(entry->Name);
      if (name == 0) break;
      std::string text(bytes_.data() + name);
      // Windows ignores case in library names but the tests' find does not, so the names are
      // brought to lower case here.
      for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      names.push_back(text);
    }
    return names;
  }

  std::vector<char> bytes_;
  // Points into bytes_, so it holds only while that vector is left unchanged.
  const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

TEST_F(EngineImage, IsAStrippedStaticallyLinked32BitGuiProgram) {
  EXPECT_EQ(nt_->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(nt_->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  EXPECT_EQ(nt_->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(nt_->FileHeader.NumberOfSymbols, 0u) << "symbol table left in the image";
  const std::vector<std::string> imports = ImportedLibraries();
  // With an empty list the loop below would check nothing and pass, so a failed walk of the import
  // table has to show up here.
  EXPECT_FALSE(imports.empty());
  for (const std::string& name : imports) {
    EXPECT_EQ(name.find("libstdc++"), std::string::npos) << name;
    EXPECT_EQ(name.find("libgcc"), std::string::npos) << name;
    EXPECT_EQ(name.find("libwinpthread"), std::string::npos) << name;
  }
}

TEST_F(EngineImage, CarriesItsIconAndManifest) {
  // As a data file the image is mapped for its resources only: none of its code runs and its
  // imports are not loaded.
  HMODULE image = LoadLibraryExA(EnginePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);

  // Icon group 1 holds the sizes that the windows and the shell ask for.
  HRSRC group = FindResourceA(image, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(image, group)));
  ASSERT_NE(dir, nullptr);
  // The group starts with three 16-bit fields, the count being the third, low byte first. Entries
  // of 14 bytes follow from byte 6, each beginning with its width, so the second width is at 6 +
  // 14 = 20.
  const int count = dir[4] | (dir[5] << 8);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) sizes.push_back(dir[6 + 14 * i]);
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
  EXPECT_NE(LoadImageA(image, MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, 0), nullptr);

  // Windows takes a program's own manifest from resource number 1; under another number it would
  // have no effect at start.
  HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
  // A resource has no terminating zero, so the text's length must come from SizeofResource.
  const std::string manifest(data, SizeofResource(image, found));
  for (const char* part : {
           "level=\"requireAdministrator\"",
           ">true</dpiAware>",
           "<dpiAwareness",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
       }) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  FreeLibrary(image);
}

// Each image of the icon (stored compressed) loads at its own size and draws an opaque picture:
// a pixel drawn the same over black and over white belongs to the icon, not to the background.
TEST_F(EngineImage, IconImagesLoadAndDrawAtEachSize) {
  HMODULE image = LoadLibraryExA(EnginePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  for (const int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(
        LoadImageA(image, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP color = {};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_NE(GetObjectA(info.hbmColor, sizeof(color), &color), 0);
    EXPECT_EQ(color.bmWidth, size);
    EXPECT_EQ(color.bmHeight, size);
    // GetIconInfo hands out new bitmaps that the caller owns; deleting them does not touch the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    std::vector<uint32_t> drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      BITMAPINFO bmi = {};
      bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
      bmi.bmiHeader.biWidth = size;
      // A negative height makes row 0 the top row.
      bmi.bmiHeader.biHeight = -size;
      bmi.bmiHeader.biPlanes = 1;
      bmi.bmiHeader.biBitCount = 32;
      void* bits = nullptr;
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP target = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(target, nullptr);
      HGDIOBJ old = SelectObject(dc, target);
      const uint32_t background = pass == 0 ? 0x000000u : 0xFFFFFFu;
      std::fill_n(static_cast<uint32_t*>(bits), size * size, background);
      EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
      // GDI may batch its drawing, so it is flushed before the pixels are read straight from
      // memory.
      GdiFlush();
      const auto* pixels = static_cast<const uint32_t*>(bits);
      // The top byte is no part of the colour and drawing may change it, so only the lower 24 bits
      // are compared.
      for (int i = 0; i < size * size; ++i) drawn[pass].push_back(pixels[i] & 0xFFFFFFu);
      // A bitmap cannot be deleted properly while a device context has it selected, hence the old
      // one goes back first.
      SelectObject(dc, old);
      DeleteObject(target);
      DeleteDC(dc);
    }
    int opaque = 0;
    // A fully transparent pixel stays 0x000000 in one pass and 0xFFFFFF in the other, and so does
    // not count. At size 16 more than 64 of the 256 pixels must match.
    for (int i = 0; i < size * size; ++i) opaque += drawn[0][i] == drawn[1][i];
    EXPECT_GT(opaque, size * size / 4);
    DestroyIcon(icon);
  }
  FreeLibrary(image);
}

}  // namespace
}  // namespace install
