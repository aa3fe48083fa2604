/*
 * Builds small PE32 executables in memory, puts a payload section into them with the builder's
 * writers and reads them back with the engine's readers. MakeEngine supplies the executable and
 * MakeInstaller adds the payload; LoadPayload then fills a PayloadInfo, from which
 * BuildEngineImage or CheckEngine verify the engine and strip the payload off again. Other tests
 * damage, sign or extend the bytes in between and compare codes, lengths and moved offsets. Checks
 * that end the process run in death-test children, and the shared language table and current
 * payload are changed by these tests only there.
 */
#include "payload/container.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builder/payload_writer.h"
#include "builder/pe_writer.h"
#include "core/fatal.h"
#include "payload/corrupt.h"
#include "payload/language.h"
#include "payload/language_ids.h"

namespace payload {
namespace {

// --- byte helpers and a small PE32 engine ------------------------------------------------------

uint32_t Get32(const core::String& s, int at) {
  uint32_t v = 0;
  // Little-endian: the byte at at + 3 is taken first and ends up highest, so 78 56 34 12 reads as
  // 0x12345678. The cast stops a negative char from setting all the higher bits.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

uint16_t Get16(const core::String& s, int at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

// Writes the lowest byte first and overwrites in place, so the string must already reach at + 4.
void Put32(core::String* s, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->SetAt(at + i, static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put16(core::String* s, int at, uint16_t v) {
  s->SetAt(at, static_cast<char>(v & 0xFF));
  s->SetAt(at + 1, static_cast<char>(v >> 8));
}

constexpr int kPe = 0x80;
// The "PE" signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
// behind the signature.
constexpr int kOptional = kPe + 24;
// 224 is the size of a PE32 optional header with 16 directories: 96 + 16 * 8. The table thus
// starts at 376, and the 0x400 bytes of headers hold 16 entries of 40 bytes (376 + 640 = 1016).
constexpr int kTable = kOptional + 224;

// A PE32 executable with the given number of 0x200-byte sections, laid out as a linker does:
// headers of 0x400 bytes, file alignment 0x200, section alignment 0x1000.
core::String MakeEngine(int sections = 4) {
  core::String pe;
  // Four sections give 0x400 + 4 * 0x200 = 0xC00 bytes, which is deliberately not a whole page of
  // 0x1000.
  const int size = 0x400 + sections * 0x200;
  pe.SetLength(size);
  // Fields that are not written below, and the rest of each section name, have to read as zero.
  std::memset(pe.Data(), 0, size);
  pe.SetAt(0, 'M');
  pe.SetAt(1, 'Z');
  // Offset 60 of the DOS header holds the file offset of the PE signature.
  Put32(&pe, 60, kPe);
  std::memcpy(pe.Data() + kPe, "PE\0\0", 4);
  Put16(&pe, kPe + 4, 0x14C);
  Put16(&pe, kPe + 6, static_cast<uint16_t>(sections));
  Put16(&pe, kPe + 20, 224);
  // Marks the file as an executable image for a 32-bit machine.
  Put16(&pe, kPe + 22, 0x0102);
  Put16(&pe, kOptional, 0x10B);
  Put32(&pe, kOptional + 4, 0x200);                   // size of code
  // Counts every section but the first, which is the code.
  Put32(&pe, kOptional + 8, (sections - 1) * 0x200);  // size of initialised data
  Put32(&pe, kOptional + 16, 0x1000);                 // entry point
  // The image base, followed by the section alignment and the file alignment.
  Put32(&pe, kOptional + 28, 0x400000);
  Put32(&pe, kOptional + 32, 0x1000);
  Put32(&pe, kOptional + 36, 0x200);
  Put16(&pe, kOptional + 40, 4);
  Put16(&pe, kOptional + 48, 4);
  // One page for the headers and one for each section: 0x5000 for four. The writer puts the next
  // section at this address.
  Put32(&pe, kOptional + 56, 0x1000 * (sections + 1));  // size of image
  Put32(&pe, kOptional + 60, 0x400);
  Put16(&pe, kOptional + 68, 2);
  Put32(&pe, kOptional + 72, 0x100000);
  Put32(&pe, kOptional + 76, 0x1000);
  Put32(&pe, kOptional + 80, 0x100000);
  Put32(&pe, kOptional + 84, 0x1000);
  // The number of directories. The certificate entry is the fifth, so a count of four would leave
  // it out.
  Put32(&pe, kOptional + 92, 16);
  const char* names[] = {".text", ".data", ".rdata", ".rsrc", ".reloc", ".tls", ".idata", ".CRT"};
  for (int i = 0; i < sections; ++i) {
    const int h = kTable + i * 40;
    // Copied without a terminator: the name field has 8 bytes, and the cleared memory fills what
    // the name leaves. With more than eight sections the names repeat.
    std::memcpy(pe.Data() + h, names[i % 8], std::strlen(names[i % 8]));
    Put32(&pe, h + 8, 0x200);
    Put32(&pe, h + 12, 0x1000 * (i + 1));
    Put32(&pe, h + 16, 0x200);
    Put32(&pe, h + 20, 0x400 + 0x200 * i);
    // The first section is code that can be executed and read, the others initialised data that
    // can be read.
    Put32(&pe, h + 36, i == 0 ? 0x60000020 : 0x40000040);
    // Each section starts its byte pattern at another value (0, 31, 62 and so on), so data copied
    // from the wrong section shows up in a comparison.
    for (int b = 0; b < 0x200; ++b) pe.SetAt(0x400 + 0x200 * i + b, static_cast<char>(i * 31 + b));
  }
  // Comes last because the checksum covers the finished file.
  builder::UpdatePeChecksum(&pe, kPe);
  return pe;
}

core::String Bytes(const char* text) { return core::String(text); }

builder::PayloadContents SampleContents() {
  builder::PayloadContents c;
  // The repetition makes the text shrink when packed; the round trip test demands that the stored
  // block is shorter than the 4202 bytes given here.
  for (int i = 0; i < 300; ++i) c.settings.Append("settings text ");
  c.settings.AppendInt(42);
  c.file_sizes.Append(3);
  // An empty file and one of exactly the largest size are both valid. One byte more is refused
  // with code 28 in the damage table.
  c.file_sizes.Append(0);
  c.file_sizes.Append(kMaxFileSize);
  c.archive = Bytes("archive bytes present in the section");
  return c;
}

core::String MakeInstaller(const builder::PayloadContents& contents,
                           const core::String& engine = MakeEngine()) {
  core::String installer, error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that gives one back.
  EXPECT_TRUE(builder::WriteInstaller(engine, contents, &installer, &error)) << error.Text();
  return installer;
}

// The ".setup" header's fields in an executable, read the way the section finder reads them.
SetupSection Find(const core::String& file) {
  core::MemoryStream stream(file);
  SetupSection section;
  EXPECT_EQ(FindSetupSection(stream, &section), 0);
  return section;
}

// Writes the fatal message as one line (CR and LF shown as ~r and ~n), so that the death tests'
// patterns work alike with both regular-expression flavours of the test library.
void OneLineHandler(const char* message) {
  std::string line;
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p == '\r') {
      line += "~r";
    } else if (*p == '\n') {
      line += "~n";
    } else {
      line += *p;
    }
  }
  // The end mark lets a pattern pin down the last digit of a code: "Error code: 4 #end" does not
  // match a message that ends in 43.
  std::fprintf(stderr, "%s #end\n", line.c_str());
  std::fflush(stderr);
}

// Loads the payload of file the way the engine does (without the loader's mapping) and checks
// the settings, in a death-test child.
void LoadInChild(const core::String& file) {
  core::SetFatalHandler(&OneLineHandler);
  core::MemoryStream stream(file);
  PayloadInfo info;
  LoadPayload(stream, file.Length(), nullptr, 0, &info);
  // VerifySettingsChecksum takes no arguments and works on the current payload, so the settings
  // and the header with their key must be handed over before the call.
  CurrentPayload().settings.Assign(info.settings.Data());
  CurrentPayload().header = info.header;
  VerifySettingsChecksum();
  // Reached when no check stopped the process. The text and exit code 0 are what the cases for
  // accepted files look for.
  std::fputs("no stop #end\n", stderr);
  std::exit(0);
}

// --- the corrupt-installer text -----------------------------------------------------------------

TEST(CorruptTextTest, ExpandsOnlyIntegerConversionsWithTheCode) {
  // The code 47 is 2f in hexadecimal. Conversions other than integer ones stay as they are
  // written, and so does "%*d", which would need a second argument for its width. In "100% sure"
  // the blank is read as a flag and "s" as the conversion, so nothing is replaced.
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"Error code: %d", "Error code: 47"},
      {"[%5d] [%-4d|] [%03i] [%x] [%ld]", "[   47] [47  |] [047] [2f] [47]"},
      {"100%% sure: %d", "100% sure: 47"},
      {"text %s and %n and %p %*d", "text %s and %n and %p %*d"},
      {"100% sure", "100% sure"},
      {"ends with %", "ends with %"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(FormatCorruptText(c.format, 47).Text()), c.expected) << c.format;
  }
}

TEST(CorruptTextDeathTest, UsesTheBuiltInTextUntilLanguageStringThirteenIsSet) {
  // The first child leaves the language table untouched, so the built-in text is used and can be
  // checked in full.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        ReportCorrupt(20);
      },
      ::testing::ExitedWithCode(1),
      "^This installation program is corrupt.  This is usually caused by a faulty download, but "
      "it can also be caused by a virus on your computer.  The installation cannot "
      "proceed.~r~n~r~nDelete the corrupted installer \\(to prevent caching\\), then "
      "re-download it.  If the problem persists, check your system for viruses.~r~n~r~nError "
      "code: 20 #end");
  // The table is long enough here but its entry is empty, which counts as not set: the built-in
  // text appears again.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        for (int i = 0; i <= kStringCorruptInstaller; ++i) LanguageTable().Append(core::String());
        ReportCorrupt(40);
      },
      ::testing::ExitedWithCode(1), "^This installation program is corrupt.*Error code: 40 #end");
  // The loop includes the index itself, so the entry exists when it is assigned. The other entries
  // hold "x", which would show if the wrong one were read. The "%s" in the translated text is
  // printed as it stands.
  EXPECT_EXIT(
      {
        core::SetFatalHandler(&OneLineHandler);
        for (int i = 0; i <= kStringCorruptInstaller; ++i) {
          LanguageTable().Append(core::String("x"));
        }
        LanguageTable().At(kStringCorruptInstaller) =
            "Installationsprogramm defekt (%s): Fehler %d";
        ReportCorrupt(35);
      },
      ::testing::ExitedWithCode(1), "^Installationsprogramm defekt \\(%s\\): Fehler 35 #end");
}

// --- round trips ---------------------------------------------------------------------------------

// --- round trips ---------------------------------------------------------------------------------

TEST(ContainerTest, WrittenInstallerReadsBackThroughTheEngineReaders) {
  const builder::PayloadContents contents = SampleContents();
  const core::String engine = MakeEngine();
  const core::String installer = MakeInstaller(contents, engine);
  core::MemoryStream file(installer);
  PayloadInfo info;
  LoadPayload(file, installer.Length(), nullptr, 0, &info);

  EXPECT_EQ(info.section.pe_offset, kPe);
  // The engine's four sections and the new one, which has the last index, 4.
  EXPECT_EQ(info.section.section_count, 5);
  EXPECT_EQ(info.section.index, 4);
  // The section's data starts on the first page of the file behind the engine.
  EXPECT_EQ(info.section.raw_offset, (engine.Length() + 0xFFF) / 0x1000 * 0x1000);
  EXPECT_EQ(info.section.virtual_address, 0x5000u);  // the engine's image size
  EXPECT_EQ(info.section.raw_size % 0x1000, 0);
  // With the archive inside the section nothing follows it, so its padded data ends the file.
  EXPECT_EQ(info.section.raw_offset + info.section.raw_size, installer.Length());
  EXPECT_EQ(info.section_span, info.section.raw_size);

  const PayloadHeader& h = info.header;
  EXPECT_EQ(h.magic, kPayloadMagic);
  EXPECT_EQ(h.version, kPayloadVersion);
  // The key that scrambles the settings block is also the checksum of the plain settings, which
  // lets the reader verify the text after unpacking.
  EXPECT_EQ(h.settings_key, contents.settings.Checksum());
  EXPECT_EQ(h.file_count, 3);
  // Three file sizes of four bytes lie between the header and the settings.
  EXPECT_EQ(h.settings_offset, kPayloadHeaderSize + 12);
  EXPECT_EQ(h.archive_offset, h.settings_offset + h.settings_length);
  // Offsets in the header count from the start of the section, not of the file.
  EXPECT_EQ(h.archive_end, h.archive_offset + contents.archive.Length());
  EXPECT_EQ(h.archive_size, contents.archive.Length());
  EXPECT_EQ(h.archive_checksum, contents.archive.Checksum());
  ASSERT_EQ(info.file_sizes.Count(), 3);
  EXPECT_EQ(info.file_sizes[0], 3);
  EXPECT_EQ(info.file_sizes[1], 0);
  EXPECT_EQ(info.file_sizes[2], kMaxFileSize);
  EXPECT_LT(h.settings_length, contents.settings.Length());  // it was packed
  EXPECT_TRUE(info.settings.Data() == contents.settings);
  // Unpacking must leave the read position at the start, ready for the first reader of the
  // settings.
  EXPECT_EQ(info.settings.Position(), 0);
  EXPECT_EQ(SettingsChecksumResult(info.settings.Data(), h.settings_key), 0);
  EXPECT_EQ(std::string(info.section_data + h.archive_offset, contents.archive.Length()),
            contents.archive.Text());

  EngineImage image;
  // Checks without stripping: no bytes are copied to the image, and the uninstaller's size is that
  // of the whole installer.
  EXPECT_EQ(BuildEngineImage(file, installer.Length(), info.section, h.engine_checksum, true, false,
                             &image),
            0);
  EXPECT_FALSE(image.stripped);
  EXPECT_TRUE(image.bytes.IsEmpty());
  EXPECT_EQ(image.uninstaller_size, installer.Length());
}

TEST(ContainerTest, ArchiveInFileFollowsTheMappedPartAndEndsTheFile) {
  builder::PayloadContents contents = SampleContents();
  contents.archive_in_file = true;
  contents.archive.Clear();
  // The numbers 0 to 1999 written without gaps make 10 + 180 + 2700 + 4000 = 6890 bytes, more than
  // one page of 0x1000, so the archive must run on behind the mapped part.
  for (int i = 0; i < 2000; ++i) contents.archive.AppendInt(i);
  const core::String installer = MakeInstaller(contents);
  core::MemoryStream file(installer);
  PayloadInfo info;
  LoadPayload(file, installer.Length(), nullptr, 0, &info);
  // The mapped part holds the header, the sizes and the packed settings, rounded up to one page.
  // The archive begins in that page's padding and ends outside it.
  EXPECT_EQ(info.section.raw_size, 0x1000);
  EXPECT_LT(info.section.raw_size, info.header.archive_offset + contents.archive.Length());
  const int archive_start = info.section.raw_offset + info.header.archive_offset;
  EXPECT_EQ(installer.Length(), archive_start + contents.archive.Length());
  EXPECT_TRUE(installer.Mid(archive_start) == contents.archive);
  EXPECT_TRUE(info.settings.Data() == contents.settings);

  // An archive that does not even fill the mapped part's padding cannot lie behind it.
  contents.archive = "short";
  core::String out, error;
  // Five bytes end inside the padding, so nothing would be left to follow the section, and the
  // writer refuses with a message.
  EXPECT_FALSE(builder::WriteInstaller(MakeEngine(), contents, &out, &error));
  EXPECT_FALSE(error.IsEmpty());
}

// --- every container check with its code -------------------------------------------------------

struct Damage {
  const char* name;
  // Changes the file's bytes in place. The section passed in was located before the damage, so its
  // offsets stay usable even when the change makes the section impossible to find.
  std::function<void(core::String* file, const SetupSection& s)> craft;
  // A regular expression. Its second character also chooses the expected exit code, so a pattern
  // for a stopped child must not have an 'n' there.
  const char* expected;  // stderr of the stopped child
};

// Turns an offset in the payload header into one in the file. The fields changed below are the
// magic at 0, the version at 4, the settings length at 8, the key at 12, the archive end at 20,
// the file count at 24 and the archive size at 28; the file sizes start at 36.
int HeaderAt(const SetupSection& s, int offset) { return s.raw_offset + offset; }
int SetupHeader(const SetupSection& s) { return s.section_table + s.index * kSectionHeaderSize; }

// Apart from the case on precedence, each entry breaks one condition of an otherwise sound
// installer, so the code names the check that fired. Limits are hit just outside: a PE offset must
// lie within 64 and 4096, so 63 and 4097 fail, and 4 to 99 sections are accepted, so 3 and 100
// fail. Cutting the file to 61 bytes leaves one byte of the PE offset field. A version below the
// engine's passes, while 2600 is reported as 26.0 and refused.
const Damage kDamages[] = {
    {"Sound", [](core::String*, const SetupSection&) {}, "^no stop #end"},
    {"OlderVersionPasses",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 4), 100); },
     "^no stop #end"},
    {"PeOffsetBelow64", [](core::String* f, const SetupSection&) { Put16(f, 60, 63); },
     "Error code: 43 #end"},
    {"PeOffsetAbove4096", [](core::String* f, const SetupSection&) { Put16(f, 60, 4097); },
     "Error code: 43 #end"},
    {"PeOffsetUnreadable", [](core::String* f, const SetupSection&) { f->SetLength(61); },
     "Error code: 43 #end"},
    {"SectionCountBelow4", [](core::String* f, const SetupSection&) { Put16(f, kPe + 6, 3); },
     "Error code: 44 #end"},
    {"SectionCountAbove99", [](core::String* f, const SetupSection&) { Put16(f, kPe + 6, 100); },
     "Error code: 44 #end"},
    {"NoSetupSection",
     [](core::String* f, const SetupSection& s) { f->SetAt(SetupHeader(s) + 6, 'x'); },
     "^This program performs installations and uninstallations.~r~nThere is no installation data "
     "present.~r~nNo uninstallation parameters were specified.~r~n~r~nYou should not delete this "
     "program or execute it directly. #end"},
    {"NoRawData", [](core::String* f, const SetupSection& s) { Put32(f, SetupHeader(s) + 20, 0); },
     "Error code: 9 #end"},
    {"RawDataBehindTheFile",
     [](core::String* f, const SetupSection& s) { Put32(f, SetupHeader(s) + 20, 0x7FFFFF00); },
     "Error code: 10 #end"},
    {"MagicDecidesFirst",
     [](core::String* f, const SetupSection& s) {
       // Magic, version and settings length are all wrong here; code 20 shows that the magic is
       // looked at before the other two.
       Put32(f, HeaderAt(s, 0), kPayloadMagic ^ 1);
       Put32(f, HeaderAt(s, 4), 9900);
       Put32(f, HeaderAt(s, 8), 0);
     },
     "Error code: 20 #end"},
    {"NewerVersion", [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 4), 2600); },
     "^The installer version \\(25\\.0\\) does not match the version of Vantorell Setup "
     "\\(26\\.0\\)\\.  Close all applications and reinstall Vantorell Setup\\. #end"},
    {"SettingsLengthZero",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 8), 0); },
     "Error code: 22 #end"},
    {"SettingsLengthAtLimit",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 8), kMaxSettingsLength); },
     "Error code: 22 #end"},
    {"SettingsBehindTheSection",
     [](core::String* f, const SetupSection& s) {
       // Adding the whole section's size makes the settings run past its end, wherever they start.
       Put32(f, HeaderAt(s, 8), Get32(*f, HeaderAt(s, 8)) + s.raw_size);
     },
     "Error code: 22 #end"},
    {"ArchiveEndNegative",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 20), 0xFFFFFFFF); },
     "Error code: 45 #end"},
    {"FileCountNegative",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 24), 0x80000000); },
     "Error code: 27 #end"},
    {"ArchiveSizeNegative",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 28), 0xFFFFFFFF); },
     "Error code: 29 #end"},
    {"FileSizeNegative",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 36), 0xFFFFFFFF); },
     "Error code: 28 #end"},
    {"FileSizeAbove1GiB",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 44), kMaxFileSize + 1); },
     "Error code: 28 #end"},
    {"SizeTableBehindTheSection",
     [](core::String* f, const SetupSection& s) { Put32(f, HeaderAt(s, 24), 0x10000000); },
     "Error code: 28 #end"},
    {"SettingsDoNotUnpack",
     [](core::String* f, const SetupSection& s) {
       // The first byte of the packed settings, behind the header and three sizes of four bytes.
       const int block = HeaderAt(s, kPayloadHeaderSize + 12);
       f->SetAt(block, static_cast<char>(f->At(block) ^ 0x55));
     },
     "Error code: 47 #end"},
    {"SettingsChecksum",
     [](core::String* f, const SetupSection& s) {
       // Another key that still unscrambles a sound block: the unpacked bytes fail their sum.
       const uint32_t key = Get32(*f, HeaderAt(s, 12)) + 1;
       // The key field and the block must change together, or unpacking would fail first with code
       // 47. The length field is left alone, so the new block has to be as long as the old one.
       Put32(f, HeaderAt(s, 12), key);
       const core::String block = builder::EncodeSettingsBlock(SampleContents().settings, key);
       std::memcpy(f->Data() + HeaderAt(s, kPayloadHeaderSize + 12), block.Text(), block.Length());
     },
     "Error code: 25 #end"},
};

class ContainerDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(ContainerDamageTest, StopsWithItsCode) {
  core::String installer = MakeInstaller(SampleContents());
  // Located while the installer is still sound; several of the damages make this search fail.
  const SetupSection section = Find(installer);
  GetParam().craft(&installer, section);
  // Patterns beginning with "^no stop" belong to files that load, so their child must leave with
  // 0; the others must end with 1 through the fatal path.
  EXPECT_EXIT(LoadInChild(installer),
              ::testing::ExitedWithCode(GetParam().expected[1] == 'n' ? 0 : 1),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Checks, ContainerDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them to be unique, which binds the names in the
                           // table.
                           return std::string(info.param.name);
                         });

TEST(ContainerTest, HeaderFieldsBehindTheSectionReadAsZero) {
  // Only the magic is readable: the settings length then reads as 0.
  const char magic[4] = {'\xE5', '\x3D', '\xF2', '\xA4'};
  PayloadHeader header;
  core::Vector<int> sizes;
  EXPECT_EQ(ReadPayloadHeader(magic, 4, &header, &sizes), kCorruptSettingsLength);
  // With one byte less the magic itself cannot be read, and an absent section with length 0 ends
  // in the same code.
  EXPECT_EQ(ReadPayloadHeader(magic, 3, &header, &sizes), kCorruptMagic);
  EXPECT_EQ(ReadPayloadHeader(nullptr, 0, &header, &sizes), kCorruptMagic);
}

// --- engine check and engine image --------------------------------------------------------------

struct Loaded {
  core::String file;
  PayloadInfo info;
  // Loads a sound installer once. Tests then change the file or info and call Build, which works
  // on their current state.
  explicit Loaded(const core::String& bytes) : file(bytes) {
    core::MemoryStream stream(file);
    LoadPayload(stream, file.Length(), nullptr, 0, &info);
  }
  // A negative claimed size stands for the real length; another value makes the reader believe in
  // a longer or shorter file than the stream can give. An archive end of 0 names no archive behind
  // the section.
  int Build(bool check, bool strip, EngineImage* image, int64_t claimed_size = -1,
            int64_t archive_file_end = 0) {
    // A new stream for each call, so one object can be built repeatedly without a read position
    // left over.
    core::MemoryStream stream(file);
    return BuildEngineImage(stream, claimed_size < 0 ? file.Length() : claimed_size, info.section,
                            info.header.engine_checksum, check, strip, image, archive_file_end);
  }
};

TEST(EngineImageTest, StrippingTheLastSectionGivesBackTheEngine) {
  const core::String engine = MakeEngine();
  Loaded installer(MakeInstaller(SampleContents(), engine));
  EngineImage image;
  ASSERT_EQ(installer.Build(true, true, &image), 0);
  EXPECT_TRUE(image.stripped);
  EXPECT_EQ(image.uninstaller_size, installer.file.Length() - installer.info.section.raw_size);
  // The section count must drop from five back to four along with the removed table entry.
  EXPECT_EQ(Get16(image.bytes, kPe + 6), 4);
  // Byte for byte the engine again, apart from the PE checksum that the writer recomputed, and
  // the zeros that put the section's data on a page.
  ASSERT_EQ(image.bytes.Length(), (engine.Length() + 0xFFF) / 0x1000 * 0x1000);
  for (int i = 0; i < image.bytes.Length(); ++i) {
    // Offset 88 from the signature is the optional header's CheckSum field: 24 + 64.
    if (i >= kPe + 88 && i < kPe + 92) continue;
    // The engine has 0xC00 bytes and the image 0x1000, so the last 0x400 must be zero. ASSERT
    // stops at the first difference instead of reporting thousands.
    ASSERT_EQ(image.bytes[i], i < engine.Length() ? engine[i] : '\0') << "offset " << i;
  }
}

TEST(EngineImageTest, SectionsBehindThePayloadMoveUpWithTheirData) {
  const core::String installer = MakeInstaller(SampleContents());
  const core::String extra("data of a section behind the payload");
  core::String both, error;
  builder::SectionPlacement placed;
  // Gives the installer a sixth section, so the payload is no longer the last one and stripping
  // has to close a gap in the table and in the data.
  ASSERT_TRUE(
      builder::AppendSection(installer, ".extra", extra, extra.Length(), &both, &placed, &error))
      << error.Text();
  Loaded loaded(both);
  const SetupSection& s = loaded.info.section;
  EngineImage image;
  // The added header lies inside the checksummed bytes: only the image is asked for.
  EXPECT_EQ(loaded.Build(true, true, &image), kCorruptEngineChecksum);
  ASSERT_EQ(loaded.Build(false, true, &image), 0);

  const core::String& b = image.bytes;
  EXPECT_EQ(b.Length(), both.Length() - s.raw_size);
  EXPECT_EQ(Get16(b, kPe + 6), 5);
  // Both the image size at 80 and the size of initialised data at 32 lose the payload's share.
  EXPECT_EQ(Get32(b, kPe + 80), Get32(both, kPe + 80) - s.raw_size);
  EXPECT_EQ(Get32(b, kPe + 32), Get32(both, kPe + 32) - s.raw_size);
  // Slot 4 belonged to the payload; the following entry must have moved up into it.
  const int moved = kTable + 4 * kSectionHeaderSize;
  EXPECT_EQ(std::string(b.Text() + moved), ".extra");
  const int raw = static_cast<int>(Get32(b, moved + 20));
  // The entry's file offset has to shrink by the same amount as the data moved, or it would point
  // behind its data.
  EXPECT_EQ(raw, placed.raw_offset - s.raw_size);
  EXPECT_EQ(std::string(b.Text() + raw, extra.Length()), extra.Text());
  // The slot freed at the end of the table must be cleared, not left with a second copy of the
  // moved entry.
  for (int i = 0; i < kSectionHeaderSize; ++i) EXPECT_EQ(b[moved + kSectionHeaderSize + i], '\0');
}

TEST(EngineImageTest, AnArchiveBehindTheSectionStaysOutOfTheImage) {
  // The archive's bytes in the file, whole or only its first part when volumes follow, with or
  // without a signature block behind them: the image keeps only the signature.
  struct Case {
    const char* name;
    bool volumes_follow;
    bool signature;
    // The section ends on a page and 3003 leaves a remainder of 3 when divided by 8, so 5 zeros
    // align the signature. They are kept when the archive ends in this file, giving 5 + 16. When
    // volumes follow, just the 16 bytes of the signature stay.
    int kept_tail;  // bytes behind the payload that the image keeps
  } const cases[] = {
      {"Whole", false, false, 0},
      {"WholeSigned", false, true, 5 + 16},  // the zeros that align the signature, and it
      {"ContinuedInVolumes", true, false, 0},
      {"ContinuedInVolumesSigned", true, true, 16},
  };
  const core::String signature("SIGNATURE BLOCK!");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::String file = MakeInstaller(SampleContents());
    const SetupSection s = Find(file);
    // The archive must start right at the section's end, as the expected lengths count from there.
    ASSERT_EQ(file.Length(), s.raw_offset + s.raw_size);
    file.Append(core::String(std::string(3003, 'A').c_str(), 3003));
    const int64_t archive_end = file.Length();
    if (c.signature) {
      while (file.Length() % 8 != 0) file.AppendChar('\0');
      // The certificate entry holds a file offset and a size. It is written before the append
      // because the current length is where the signature will begin.
      Put32(&file, kPe + 152, file.Length());
      Put32(&file, kPe + 156, signature.Length());
      file.Append(signature);
    }
    Loaded loaded(file);
    EngineImage image;
    // For a continued archive the end lies 70000 bytes further on, beyond this file.
    ASSERT_EQ(loaded.Build(false, true, &image, -1,
                           c.volumes_follow ? archive_end + 70000 : archive_end),
              0);
    EXPECT_EQ(image.bytes.Length(), s.raw_offset + c.kept_tail);
    EXPECT_EQ(image.uninstaller_size, image.bytes.Length());
    if (c.signature) {
      EXPECT_EQ(std::string(image.bytes.Text() + image.bytes.Length() - 16, 16), "SIGNATURE BLOCK!");
      // After the archive is dropped the entry must point to the signature's new place, 16 bytes
      // before the image's end.
      EXPECT_EQ(Get32(image.bytes, kPe + 152), static_cast<uint32_t>(image.bytes.Length() - 16));
    }
  }
}

TEST(EngineImageTest, EachFailureHasItsCode) {
  Loaded installer(MakeInstaller(SampleContents()));
  EngineImage image;
  // The claimed file stops one byte before the payload section, so the bytes to be checked are not
  // complete.
  EXPECT_EQ(installer.Build(true, true, &image, installer.info.section.raw_offset - 1),
            kCorruptEngineRead);
  // A tail that the file claims but cannot give.
  EXPECT_EQ(installer.Build(false, true, &image, installer.file.Length() + 16), kCorruptTailRead);
  // With neither check nor stripping requested nothing is read, and the wrong size goes unnoticed.
  EXPECT_EQ(installer.Build(false, false, &image, installer.file.Length() + 16), 0);

  // One changed bit in the code is found by the check, while stripping alone accepts it. The
  // changes add up from here, so the order of these steps matters.
  installer.file.SetAt(0x400 + 5, static_cast<char>(installer.file[0x400 + 5] ^ 1));  // .text
  EXPECT_EQ(installer.Build(true, false, &image), kCorruptEngineChecksum);
  EXPECT_EQ(installer.Build(false, true, &image), 0);

  // A payload that starts inside the section table leaves no room for the fixes.
  installer.info.section.raw_offset = kTable + 2 * kSectionHeaderSize;
  EXPECT_EQ(installer.Build(false, true, &image), kCorruptEngineRead);
  // The section offset matters only to the check and the stripping, so a call that asks for
  // neither still succeeds.
  EXPECT_EQ(installer.Build(false, false, &image), 0);
}

TEST(EngineImageDeathTest, CheckEngineStopsWithTheCode) {
  struct Case {
    const char* name;
    std::function<void(Loaded*)> damage;
    bool strip;
    const char* expected;
  } cases[] = {
      {"EngineUnreadable", [](Loaded* l) { l->info.file_size = l->info.section.raw_offset - 1; },
       false, "Error code: 35 #end"},
      {"EngineChanged",
       [](Loaded* l) { l->file.SetAt(0x600, static_cast<char>(l->file[0x600] ^ 1)); }, false,
       "Error code: 40 #end"},
      {"TailUnreadable", [](Loaded* l) { l->info.file_size = l->file.Length() + 8; }, true,
       "Error code: 42 #end"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since the damage changes both the bytes and the loaded info.
    Loaded installer(MakeInstaller(SampleContents()));
    c.damage(&installer);
    // CheckEngine ends the process where BuildEngineImage returns a code. Both size cases alter
    // info.file_size, the length it works with, and leave the bytes as they are.
    EXPECT_EXIT(
        {
          core::SetFatalHandler(&OneLineHandler);
          core::MemoryStream stream(installer.file);
          CheckEngine(stream, true, c.strip, &installer.info);
        },
        ::testing::ExitedWithCode(1), c.expected)
        << c.name;
  }
}

// --- the signing rule ---------------------------------------------------------------------------

TEST(EngineChecksumTest, LeavesOutWhatSigningChanges) {
  const core::String installer = MakeInstaller(SampleContents());
  const SetupSection s = Find(installer);
  const uint32_t base = EngineChecksum(installer.Text(), s.raw_offset, s.pe_offset);
  // The writer stored the same sum in the payload header, which lies behind the summed bytes and
  // so does not change them.
  EXPECT_EQ(base, Get32(installer, s.raw_offset + builder::kEngineChecksumField));
  // The fifth directory entry: 24 bytes to the optional header, 96 to the directories and 4 * 8
  // for the entries before it make 152.
  ASSERT_EQ(CertificateEntryOffset(installer.Text(), s.raw_offset, s.pe_offset), kPe + 152);

  // Imitates what signing does to a file: a new PE checksum, a filled certificate entry and data
  // appended at the end. None of it may alter the sum.
  core::String signed_like = installer;
  Put32(&signed_like, kPe + 88, 0x12345678);
  Put32(&signed_like, kPe + 152, signed_like.Length());
  Put32(&signed_like, kPe + 156, 0x400);
  // The length is given because the text begins with zero bytes and would otherwise count as
  // empty.
  signed_like.Append("\0\0\0 signature block", 20);
  EXPECT_EQ(EngineChecksum(signed_like.Text(), s.raw_offset, s.pe_offset), base);

  // These offsets sit on the edges of the two gaps, 88 to 91 and 152 to 159: the bytes right
  // behind the first and on both sides of the second. The first byte of the section table and the
  // last byte before the payload complete them, and each one must count.
  for (int at : {kPe + 92, kPe + 151, kPe + 160, kTable, s.raw_offset - 1}) {
    core::String changed = installer;
    changed.SetAt(at, static_cast<char>(changed[at] ^ 0x10));
    EXPECT_NE(EngineChecksum(changed.Text(), s.raw_offset, s.pe_offset), base) << at;
  }
}

TEST(EngineChecksumTest, CertificateEntryFollowsTheOptionalHeader) {
  // The entry exists only if the directory count and the optional header's size both reach it. A
  // count of four ends just before it, and so does a header of 128 bytes (96 + 4 * 8); both give
  // -1.
  struct Case {
    const char* name;
    std::function<void(core::String*)> change;
    int expected;
  } cases[] = {
      {"PE32", [](core::String*) {}, kPe + 152},
      {"PE32+",
       [](core::String* pe) {
         // In PE32+ the directory count is at 108 and the directories start at 112 instead of 96,
         // which moves the entry to 24 + 112 + 32 = 168. The header's size becomes 112 + 128 =
         // 240.
         Put16(pe, kOptional, 0x20B);
         Put16(pe, kPe + 20, 240);
         Put32(pe, kOptional + 108, 16);
       },
       kPe + 168},
      {"FourDirectories", [](core::String* pe) { Put32(pe, kOptional + 92, 4); }, -1},
      {"ShortOptionalHeader", [](core::String* pe) { Put16(pe, kPe + 20, 128); }, -1},
  };
  for (const Case& c : cases) {
    core::String pe = MakeEngine();
    c.change(&pe);
    EXPECT_EQ(CertificateEntryOffset(pe.Text(), pe.Length(), kPe), c.expected) << c.name;
  }
}

#ifndef _WIN32
// Signs an installer for real and reads it back: the engine check holds and the stripped image
// keeps the signature block with its table entry moved down.
class SignedInstallerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Without both tools the test is skipped, not failed.
    if (std::system("command -v osslsigncode >/dev/null 2>&1 && "
                    "command -v openssl >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "osslsigncode or openssl is not installed";
    }
    char pattern[] = "/tmp/container_sign_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no directory was made and the name is still
    // empty.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static void Save(const std::string& path, const core::String& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.Text(), 1, bytes.Length(), f);
    std::fclose(f);
  }
  static core::String Load(const std::string& path) {
    core::String out;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A missing file gives an empty string; the length comparison in the test then reports that
    // nothing was signed.
    if (f == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
      out.Append(buffer, static_cast<int>(n));
    std::fclose(f);
    return out;
  }
  core::String Sign(const core::String& installer) {
    Save(dir_ + "/in.exe", installer);
    // One shell runs the steps joined by "&&", so a failing step ends the chain with a non-zero
    // status. The key and its self-signed certificate are made for this run and deleted with the
    // directory.
    const std::string commands =
        "cd '" + dir_ +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
        "-subj /CN=Vantorell-Test >/dev/null 2>&1 && "
        "osslsigncode sign -certs cert.pem -key key.pem -n Test -in in.exe -out out.exe "
        ">/dev/null 2>&1";
    EXPECT_EQ(std::system(commands.c_str()), 0);
    return Load(dir_ + "/out.exe");
  }
  std::string dir_;
};

TEST_P(SignedInstallerTest, EngineCheckAndImageSurviveSigning) {
  builder::PayloadContents contents = SampleContents();
  contents.archive_in_file = GetParam();
  contents.archive.Clear();
  // 5001 single digits need more than one page, so with the archive in the file part of it lies
  // behind the mapped section.
  for (int i = 0; i < 5001; ++i) contents.archive.AppendInt(i % 10);  // an odd file length
  const core::String installer = MakeInstaller(contents);
  const core::String signed_file = Sign(installer);
  ASSERT_GT(signed_file.Length(), installer.Length());
  const SetupSection s = Find(installer);

  // Up to the end of the unsigned file only the PE checksum and the table entry changed; what
  // signing adds comes behind it.
  for (int i = 0; i < installer.Length(); ++i) {
    // Skips the PE checksum at 88 to 91 and the certificate entry at 152 to 159, the same bytes
    // that the engine checksum leaves out.
    if ((i >= kPe + 88 && i < kPe + 92) || (i >= kPe + 152 && i < kPe + 160)) continue;
    ASSERT_EQ(signed_file[i], installer[i]) << "offset " << i;
  }
  const uint32_t signature = Get32(signed_file, kPe + 152);
  const uint32_t signature_size = Get32(signed_file, kPe + 156);
  ASSERT_GE(signature, static_cast<uint32_t>(installer.Length()));
  EXPECT_EQ(signature % 8, 0u);
  // The signature block must reach exactly to the end of the file.
  EXPECT_EQ(signature + signature_size, static_cast<uint32_t>(signed_file.Length()));

  Loaded loaded(signed_file);
  EXPECT_TRUE(loaded.info.settings.Data() == contents.settings);
  EngineImage image;
  ASSERT_EQ(loaded.Build(true, true, &image), 0);
  const uint32_t moved = Get32(image.bytes, kPe + 152);
  // No archive end is passed to Build, so even an archive kept in the file stays in this image,
  // and the signature moves down by the section's size alone.
  EXPECT_EQ(moved, signature - s.raw_size);
  EXPECT_EQ(Get32(image.bytes, kPe + 156), signature_size);
  ASSERT_LE(moved + signature_size, static_cast<uint32_t>(image.bytes.Length()));
  EXPECT_EQ(std::memcmp(image.bytes.Text() + moved, signed_file.Text() + signature, signature_size),
            0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SignedInstallerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ArchiveInFile" : "ArchiveInSection");
                         });
#endif

// --- the section writer --------------------------------------------------------------------------

TEST(AppendSectionTest, LaysOutTheSectionBehindTheEngine) {
  const core::String engine = MakeEngine();
  core::String data;
  // 5000 bytes of which 3000 are to be mapped: the section is rounded up to 0x1000, and the
  // remaining 904 bytes follow it in the file.
  for (int i = 0; i < 5000; ++i) data.AppendChar(static_cast<char>(i));
  core::String out, error;
  builder::SectionPlacement p;
  ASSERT_TRUE(builder::AppendSection(engine, ".setup", data, 3000, &out, &p, &error))
      << error.Text();
  EXPECT_EQ(p.header_offset, kTable + 4 * kSectionHeaderSize);
  EXPECT_EQ(p.raw_offset, (engine.Length() + 0xFFF) / 0x1000 * 0x1000);
  EXPECT_EQ(p.raw_size, 0x1000);
  EXPECT_EQ(p.virtual_address, 0x5000u);
  EXPECT_EQ(out.Length(), p.raw_offset + 5000);  // the unmapped rest follows in the file
  EXPECT_EQ(std::memcmp(out.Text() + p.raw_offset, data.Text(), data.Length()), 0);
  EXPECT_EQ(Get16(out, kPe + 6), 5);
  // The image grows by the mapped page only, from 0x5000 to 0x6000; bytes behind the section do
  // not count.
  EXPECT_EQ(Get32(out, kPe + 80), 0x6000u);
  EXPECT_EQ(Get32(out, kPe + 32), Get32(engine, kPe + 32) + 0x1000);
  const int h = p.header_offset;
  EXPECT_EQ(std::string(out.Text() + h, 6), ".setup");
  EXPECT_EQ(out[h + 6], '\0');
  EXPECT_EQ(Get32(out, h + 8), 0x1000u);
  EXPECT_EQ(Get32(out, h + 36), 0x40000040u);
  // The stored checksum must match one computed over the finished output, so the writer has to set
  // it after its other changes.
  EXPECT_EQ(Get32(out, kPe + 88), builder::PeImageChecksum(out.Text(), out.Length(), kPe));

  // Shorter data is padded to the rounded size.
  ASSERT_TRUE(builder::AppendSection(engine, ".setup", Bytes("abc"), 3, &out, &p, &error));
  EXPECT_EQ(out.Length(), p.raw_offset + 0x1000);
  EXPECT_EQ(out[p.raw_offset + 3], '\0');
}

TEST(AppendSectionTest, RefusesEnginesItCannotExtend) {
  // Each engine breaks one condition. With 16 sections the table ends at 1016, and another 40
  // bytes would pass the 0x400 bytes of headers. The truncated one is cut at 0x100, in the middle
  // of the optional header.
  struct Case {
    const char* name;
    std::function<core::String()> engine;
  } cases[] = {
      {"NotPe",
       [] {
         core::String e = MakeEngine();
         e.SetAt(kPe, 'X');
         return e;
       }},
      {"Pe32Plus",
       [] {
         core::String e = MakeEngine();
         Put16(&e, kOptional, 0x20B);
         return e;
       }},
      {"NoRoomInTheTable", [] { return MakeEngine(16); }},
      {"DataBehindTheSections",
       [] {
         core::String e = MakeEngine();
         e.Append("overlay");
         return e;
       }},
      {"Truncated", [] { return MakeEngine().Left(0x100); }},
  };
  for (const Case& c : cases) {
    // The output starts with old text, so finding it empty proves that a refusal clears it.
    core::String out("old"), error;
    builder::SectionPlacement p;
    EXPECT_FALSE(
        builder::AppendSection(c.engine(), ".setup", Bytes("payload"), 7, &out, &p, &error))
        << c.name;
    EXPECT_FALSE(error.IsEmpty()) << c.name;
    EXPECT_TRUE(out.IsEmpty()) << c.name;
  }
  // Fifteen sections still leave room for the sixteenth.
  core::String out, error;
  builder::SectionPlacement p;
  // Fifteen entries end at 976, and a sixteenth ends at 1016, still below 1024.
  EXPECT_TRUE(builder::AppendSection(MakeEngine(15), ".setup", Bytes("x"), 1, &out, &p, &error));
}

}  // namespace
}  // namespace payload

namespace payload {
namespace {

TEST(ArchiveBytesEndTest, LeavesOutOnlyASignatureRightBehindTheArchive) {
  struct Case {
    const char* name;
    // The signature is left out when its table ends the file and starts at the archive's end
    // rounded up to 8. For 6003 that is 6008, and 6008 + 700 is the file size, so the result is
    // 6003. A table at 6100, one that stops before the file's end or an empty one leaves the whole
    // file size.
    int64_t file_size, archive_end;
    uint32_t cert_offset, cert_size;
    int64_t expected;
  } cases[] = {
      {"unsigned", 5000, 5000, 0, 0, 5000},
      {"signature after 3 alignment bytes", 6003 + 5 + 700, 6003, 6008, 700, 6003},
      {"signature right behind an aligned archive", 6008 + 700, 6008, 6008, 700, 6008},
      {"extra bytes before the signature stay", 6100 + 700, 6003, 6100, 700, 6100 + 700},
      {"table not at the end of the file", 9000, 6003, 6008, 700, 9000},
      {"empty table", 6008, 6003, 6008, 0, 6008},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveBytesEnd(c.file_size, c.archive_end, c.cert_offset, c.cert_size), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace payload

namespace payload {
namespace {

// An archive kept in the file behind the section is no part of the stripped uninstaller: only
// what follows it (here a stand-in for a signature block) is, with the offsets lowered by all
// that is left out.
TEST(EngineImageInFileTest, StrippedImageLeavesTheArchiveOut) {
  builder::PayloadContents contents = SampleContents();
  contents.archive.Clear();
  // More than one page, so that the archive reaches beyond the mapped part and the tail behind the
  // section is not empty.
  for (int i = 0; i < 9000; ++i) contents.archive.AppendChar(static_cast<char>('a' + i % 26));
  contents.archive_in_file = true;
  core::String installer = MakeInstaller(contents);
  installer.Append("SIGNATURE");
  core::MemoryStream file(installer);
  PayloadInfo info;
  LoadPayload(file, installer.Length(), nullptr, 0, &info);
  // The last argument says that the archive lies in the file behind the section, so its end is
  // taken into account when the tail is cut.
  CheckEngine(file, true, true, &info, true);
  const core::String& image = info.engine.bytes;
  // The engine padded to the payload's start, and then the nine appended bytes.
  ASSERT_EQ(image.Length(), info.section.raw_offset + 9);
  EXPECT_TRUE(image.Mid(info.section.raw_offset) == core::String("SIGNATURE"));
  // Read as an archive in the section (the older reading), the archive would come along.
  CheckEngine(file, true, true, &info, false);
  // The engine's page takes the place of the removed one, so the image keeps about the installer's
  // length: the archive's offset plus 9000 plus 9.
  EXPECT_GT(info.engine.bytes.Length(), 9000);
}

// Signed, with the archive in the file and volumes following: the executable's part ends at the
// header's archive end, so that only the signature (and the zeros that align it) come along into
// the uninstaller, however few bytes the volumes hold. Unsigned, nothing behind the part does.
TEST(EngineImageInFileTest, SignedPartBeforeVolumesLeavesOnlyTheSignature) {
  const core::String signature("SIGNATURE BLOCK!");
  struct Case {
    const char* name;
    int32_t in_volumes;  // archive bytes that the volumes hold
    bool signed_file;
  } const cases[] = {
      {"ManyInVolumes", 70000, true},
      // Fewer than the signature's bytes: the whole archive's end lies inside the signature.
      {"FewInVolumes", 10, true},
      {"NoneInVolumes", 0, true},
      {"UnsignedFewInVolumes", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::PayloadContents contents = SampleContents();
    contents.archive.Clear();
    for (int i = 0; i < 9003; ++i) contents.archive.AppendChar(static_cast<char>('a' + i % 26));
    contents.archive_in_file = true;
    // The header's archive size counts the bytes in the volumes too, so it no longer tells where
    // the part in this file ends.
    contents.archive_size = contents.archive.Length() + c.in_volumes;
    core::String installer = MakeInstaller(contents);
    // Measured before the zeros and the signature are added, as the reference for what has to be
    // cut.
    const int part_end = installer.Length();
    if (c.signed_file) {
      while (installer.Length() % 8 != 0) installer.AppendChar('\0');
      Put32(&installer, kPe + 152, installer.Length());
      Put32(&installer, kPe + 156, signature.Length());
      installer.Append(signature);
    }
    core::MemoryStream file(installer);
    PayloadInfo info;
    LoadPayload(file, installer.Length(), nullptr, 0, &info);
    // The header's archive end covers just the part in this file; the cut relies on it and not on
    // the full archive size.
    ASSERT_EQ(info.section.raw_offset + info.header.archive_end, part_end);
    CheckEngine(file, true, true, &info, true);
    const core::String& image = info.engine.bytes;
    const int raw = info.section.raw_offset;
    if (!c.signed_file) {
      EXPECT_EQ(image.Length(), raw);
      continue;
    }
    const int kept = installer.Length() - part_end;  // alignment zeros and the signature
    EXPECT_EQ(image.Length(), raw + kept);
    // A wrong length is already reported above. Going on would read at offsets that may not exist,
    // and the remaining cases should still run.
    if (image.Length() != raw + kept) continue;
    EXPECT_EQ(std::string(image.Text() + raw + kept - 16, 16), "SIGNATURE BLOCK!");
    // The entry must follow the signature to its new place, while its size stays the same.
    EXPECT_EQ(Get32(image, kPe + 152), static_cast<uint32_t>(image.Length() - 16));
    EXPECT_EQ(Get32(image, kPe + 156), static_cast<uint32_t>(signature.Length()));
  }
}

}  // namespace
}  // namespace payload
