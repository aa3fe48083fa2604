// The project file: its errors, and round trips from a project to installer bytes and back
// through the engine's own readers.
#include "builder/project.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/command_line.h"
#include "gtest/gtest.h"
#include "payload/archive.h"
#include "payload/archive_hooks.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_flags.h"
#include "payload/settings_hooks.h"
#include "support/scoped_state_reset.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

// The length is passed because many of these strings are binary, such as icons, pictures and whole
// installers, and hold NUL bytes.
std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// Stores the low 16 bits with the lowest byte first, as PE headers need. It overwrites in place,
// so the buffer must already reach past the position.
void Put16(std::string* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<char>(v);
  (*b)[at + 1] = static_cast<char>(v >> 8);
}
// Lowest byte first: 0x400000 is stored as 00 00 40 00.
void Put32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// A small PE32 executable with three sections, enough for the section writer and the readers.
core::String MinimalEngine() {
  const int kSections = 3;
  // One block of 0x200 bytes for the headers and one for the raw data of each section, 0x800 bytes
  // in all. Fields not set below stay zero.
  std::string b(0x200 + kSections * 0x200, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  // Offset 60 of the DOS header holds the position of the PE header, which here follows directly
  // at 64.
  Put32(&b, 60, 64);
  const size_t pe = 64;
  // The length is given because the signature contains two NULs, which would end a plain literal.
  b.replace(pe, 4, std::string("PE\0\0", 4));
  // 0x14C is the machine type of 32-bit x86; the readers are given a PE32 file and not a 64-bit
  // one.
  Put16(&b, pe + 4, 0x14C);
  Put16(&b, pe + 6, kSections);
  // The size of the optional header: 96 bytes of fixed fields and 16 directories of 8 bytes.
  Put16(&b, pe + 20, 224);
  Put16(&b, pe + 22, 0x102);
  // The optional header follows 4 bytes of signature and 20 bytes of file header.
  const size_t opt = pe + 24;
  Put16(&b, opt, 0x10B);
  Put32(&b, opt + 16, 0x1000);                    // entry point
  Put32(&b, opt + 28, 0x400000);                  // image base
  Put32(&b, opt + 32, 0x1000);                    // section alignment
  Put32(&b, opt + 36, 0x200);                     // file alignment
  Put16(&b, opt + 40, 4);                         // OS version
  Put16(&b, opt + 48, 4);                         // subsystem version
  Put32(&b, opt + 56, 0x1000 * (kSections + 1));  // image size
  Put32(&b, opt + 60, 0x200);                     // headers size
  Put16(&b, opt + 68, 2);                         // subsystem
  Put32(&b, opt + 92, 16);                        // directories
  // The table starts at 64 + 24 + 224 = 312, and three headers of 40 bytes end at 432. The first
  // raw data lies at 512, so 80 bytes are left, room for two more headers.
  const size_t table = opt + 224;
  for (int i = 0; i < kSections; ++i) {
    const size_t h = table + 40 * i;
    // The names are ".seca", ".secb" and ".secc"; the field has 8 bytes, and the rest stays zero.
    b.replace(h, 5, std::string(".sec") + static_cast<char>('a' + i));
    // Virtual size, virtual address, raw size and raw offset. In memory the sections are 0x1000
    // apart and in the file 0x200, matching the two alignments set above.
    Put32(&b, h + 8, 0x200);
    Put32(&b, h + 12, 0x1000 * (i + 1));
    Put32(&b, h + 16, 0x200);
    Put32(&b, h + 20, 0x200 * (i + 1));
    // Marks the section as readable, initialised data.
    Put32(&b, h + 36, 0x40000040);
  }
  return core::String(b.data(), static_cast<int>(b.size()));
}

// Continuation volumes served from memory, found by file name.
class MemoryVolumes : public payload::VolumeFiles {
 public:
  // Fill this before the reader starts, and do not remove an entry while it is open: open_ points
  // at the string inside the map.
  std::map<std::string, std::string> files;
  // The folder is ignored, so the directory given to the reader need not exist. Opening a volume
  // starts at its beginning; an unknown name leaves the current state as it was.
  bool Open(const core::String& path) override {
    std::string p = Str(path);
    const size_t cut = p.find_last_of("\\/");
    auto it = files.find(cut == std::string::npos ? p : p.substr(cut + 1));
    if (it == files.end()) return false;
    open_ = &it->second;
    position_ = 0;
    return true;
  }
  int64_t Size() override { return open_ == nullptr ? -1 : static_cast<int64_t>(open_->size()); }
  bool Read(void* buffer, int n) override {
    // A read that would pass the end fails as a whole, copies nothing and leaves the position
    // where it was.
    if (open_ == nullptr || position_ + n > open_->size()) return false;
    std::memcpy(buffer, open_->data() + position_, n);
    position_ += n;
    return true;
  }
  bool SeekTo(int64_t offset) override {
    // Seeking to exactly the end is allowed; a read of one byte or more fails there.
    if (open_ == nullptr || offset < 0 || static_cast<size_t>(offset) > open_->size()) return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }
  void Close() override { open_ = nullptr; }

 private:
  // Not owned: the address of an entry in files, or null when nothing is open.
  const std::string* open_ = nullptr;
  size_t position_ = 0;
};

// Stands in for the engine's checksum hook, because ReadInstaller has already tested the same
// settings with SettingsChecksumResult.
void NoCheck() {}
// Must not return, since the reader would go on with broken data. ADD_FAILURE alone only records
// the problem, so the abort ends the whole test program after the code has been recorded.
[[noreturn]] void CorruptFails(int code) {
  ADD_FAILURE() << "corrupt " << code;
  std::abort();
}

// One record as the engine's archive reader delivers it.
struct ReadRecord {
  // The fields are filled by position in ReadInstaller. As the first seven are all strings, a
  // changed order here would still compile and put values under the wrong names.
  std::string name, contents, kind_text, icon, arguments, override_text, working_folder;
  uint32_t kind, options, attributes, package_option;
  core::FileTimestamp time;
};

// An installer read back through the engine's readers: header, settings (into the process-wide
// settings and language table) and every file record.
struct ReadBack {
  // Keeps the stored header beside a checksum computed anew from the installer's bytes, so that
  // tests can compare the two.
  payload::PayloadHeader header;
  std::vector<ReadRecord> records;
  uint32_t engine_checksum = 0;
};

// Works from the outside in: the section, the header, the settings, and then the archive, whose
// form is known only from the settings. Failed expectations do not stop it. It overwrites the
// process-wide settings, so the caller needs a fixture that resets them.
ReadBack ReadInstaller(const BuildOutput& output) {
  ReadBack back;
  const core::String& data = output.installer;
  core::MemoryStream file(data);
  payload::SetupSection section;
  EXPECT_EQ(payload::FindSetupSection(file, &section), 0);
  const int32_t span = payload::SectionSpan(section);
  // Header and settings are read from the section's raw data, so this address, not the start of
  // the file, is their base.
  const char* bytes = data.Text() + section.raw_offset;
  core::Vector<int> sizes;
  EXPECT_EQ(payload::ReadPayloadHeader(bytes, span, &back.header, &sizes), 0);
  core::String settings;
  EXPECT_EQ(payload::ReadSettingsBlock(bytes, back.header, &settings), 0);
  EXPECT_EQ(payload::SettingsChecksumResult(settings, back.header.settings_key), 0);
  back.engine_checksum =
      payload::EngineChecksum(data.Text(), section.raw_offset, section.pe_offset);

  // A copy and not a reference, because the next lines change the process-wide hooks. They are put
  // back right after the settings are read, so later tests meet the hooks they expect.
  payload::SettingsHooks saved = payload::ActiveSettingsHooks();
  payload::ActiveSettingsHooks().verify_settings_checksum = NoCheck;
  payload::ActiveSettingsHooks().report_corrupt = CorruptFails;
  payload::ReadInstallSettings(settings.Text(), settings.Length());
  payload::ActiveSettingsHooks() = saved;
  // The object that ReadInstallSettings has just filled. It is shared, so the next installer read
  // back replaces the values seen through such a reference.
  const payload::InstallSettings& s = payload::Settings();

  MemoryVolumes volumes;
  // Names and contents belong together by index; the name is what MemoryVolumes later looks for.
  for (size_t i = 0; i < output.volumes.size(); ++i) {
    volumes.files[output.volume_names[i]] = Str(output.volumes[i]);
  }
  payload::ArchiveFigures figures;
  figures.archive_offset = back.header.archive_offset;
  figures.archive_end = back.header.archive_end;
  figures.archive_size = back.header.archive_size;
  figures.archive_checksum = back.header.archive_checksum;
  figures.file_sizes = sizes;
  payload::ArchiveSettings as;
  // These two bits tell the reader how blocks are stored. They come from the installer's own
  // settings and not from the project, so a builder that set the wrong bit would be noticed.
  as.packed_blocks = (s.F1 & 0x20) != 0;
  as.lzma_blocks = (s.F3 & 0x20) != 0;
  as.check_block_checksums = true;
  as.archive_in_file = s.archive_in_file != 0;
  as.volume_base_name = s.volume_base_name;
  as.first_volume_identifier = s.first_volume_id;
  // The stream and the volumes are handed over as pointers to local objects. Both are declared
  // before the reader and so outlive it.
  payload::ArchiveSources sources;
  sources.section = bytes;
  sources.section_size = span;
  sources.executable = &file;
  sources.executable_size = data.Length();
  sources.raw_data_offset = section.raw_offset;
  sources.volumes = &volumes;
  sources.executable_directory = "C:\\setup";
  payload::ArchiveReader reader(figures, as, sources);
  // The archive has to be assembled before the first record is taken and finished after the last
  // one; in between, exactly file_count records are read.
  reader.AssembleArchive();
  for (int i = 0; i < back.header.file_count; ++i) {
    const payload::FileRecord& r = reader.NextFileRecord();
    // The contents are copied by their size, so binary files survive whole, and the copies outlive
    // the local reader. The order of the values must match the fields of ReadRecord.
    back.records.push_back({Str(r.source_name), std::string(r.contents, r.size), Str(r.kind_text),
                            Str(r.shortcut_icon), Str(r.shortcut_arguments),
                            Str(r.destination_override), Str(r.shortcut_working_folder), r.kind,
                            r.options, r.attributes, r.package_option, r.file_time});
  }
  reader.FinishArchive();
  return back;
}

class ProjectTest : public ::testing::Test {
 protected:
  // The clock value in the name gives a run its own folder, so files left by another run are not
  // picked up.
  void SetUp() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("vantorell-project-" + std::to_string(now));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Makes the folders in a name such as "sub/b.txt" as well. Binary mode keeps line ends as given,
  // and the temporary stream is closed at the end of the statement, so the file is complete on
  // return.
  void Write(const std::string& name, const std::string& contents) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
  }

  // Loads text as project "p.toml" in the test folder; the error when it fails.
  std::string Load(const std::string& text, Project* project) {
    std::string error;
    // Returning the message instead of a bool lets a test compare it directly; an empty text means
    // that the project was loaded.
    if (!LoadProjectText(text, "p.toml", dir_.string(), project, &error)) return error;
    return "";
  }

  // The name "demo" comes back as the base name of the volumes. EXPECT is used because the ASSERT
  // macros work only in functions that return nothing; after a failure the output is returned as
  // it stands.
  BuildOutput Build(const Project& project) {
    BuildOutput output;
    std::string error;
    EXPECT_TRUE(BuildInstaller(project, MinimalEngine(), "demo", nullptr, &output, &error))
        << error;
    return output;
  }

  // The folder against which a project's relative paths are resolved, and in which Write puts its
  // files.
  fs::path dir_;
  // Reading an installer back fills the process-wide settings, language table and options.
  engine::ScopedStateReset reset_;
};

// --- errors ----------------------------------------------------------------------------------

struct BadProject {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* text;
  const char* error;
};

const BadProject kBadProjects[] = {
    {"NoProduct", "[output]\npacked = true\n",
     "p.toml: product.name: missing; expected the product's name as a text"},
    {"NameNotText", "[product]\nname = 5\n",
     "p.toml:2: product.name: expected a text, found a whole number"},
    {"ShortcutsOfAVersionedFile",
     "[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\nkind = \"versioned\"\n"
     "desktop_shortcut = true\n",
     "p.toml:6: file[1].desktop_shortcut: a file's own shortcuts are made only for the kinds "
     "\"plain\" and \"startup\"; use a [[shortcut]] entry for this file"},
    {"UnknownKey", "[product]\nname = \"A\"\nnmae = \"B\"\n",
     "p.toml:3: product.nmae: unknown key"},
    {"UnknownTable", "[product]\nname = \"A\"\n[windows]\ntitle = \"x\"\n",
     "p.toml:3: windows: unknown key"},
    {"StatusDelayTooLong", "[product]\nname = \"A\"\n[install]\nstatus_delay = 10000\n",
     "p.toml:4: install.status_delay: expected a whole number from 0 to 9999, found 10000"},
    {"BitmapSizeAbove100", "[product]\nname = \"A\"\n[window]\nbitmap_size = 101\n",
     "p.toml:4: window.bitmap_size: expected a whole number from 0 to 100, found 101"},
    {"BadColour", "[product]\nname = \"A\"\n[window]\ntop_color = \"#12345\"\n",
     "p.toml:4: window.top_color: expected a colour as \"#RRGGBB\" or a number from 0 to "
     "16777215"},
    {"SwitchNotBool", "[product]\nname = \"A\"\n[options]\nuninstaller = \"yes\"\n",
     "p.toml:4: options.uninstaller: expected true or false, found a text"},
    {"UnknownKind", "[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\nkind = \"fnot\"\n",
     "p.toml:5: file[1].kind: expected one of \"plain\", \"shared\", \"font\", \"startup\", "
     "\"system\", \"com-server\", \"type-library\", \"versioned\", \"driver\", \"package\", "
     "\"applet\" or a whole number from 0 to 4294967295"},
    {"MissingSourceFile", "[product]\nname = \"A\"\n[[file]]\nsource = \"nope.txt\"\n",
     "p.toml:4: file[1].source: no such file or folder: \"nope.txt\""},
    {"PatternMatchesNothing", "[product]\nname = \"A\"\n[[file]]\nsource = \"*.dll\"\n",
     "p.toml:4: file[1].source: \"*.dll\" matches no file"},
    {"RenameOfAFolder", "[product]\nname = \"A\"\n[[file]]\nsource = \"sub\"\nname = \"x\"\n",
     "p.toml:5: file[1].name: expected a source that is one file"},
    {"TwoKindTexts",
     "[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\nversion = \"1\"\nfont_name = \"F\"\n",
     "p.toml:3: file[1].text: expected only one of text, version, font_name, applet_name, "
     "shortcut_name"},
    {"FileWithoutSource", "[product]\nname = \"A\"\n[[file]]\nkind = 1\n",
     "p.toml:3: file[1].source: missing; expected a file, folder or pattern"},
    {"MissingLicenceFile", "[product]\nname = \"A\"\n[[licence]]\nfile = \"LICENCE\"\n",
     "p.toml:4: licence[1].file: cannot read the file \"LICENCE\""},
    {"BadStringNumber",
     "[product]\nname = \"A\"\n[[language]]\nname = \"English\"\n[language.strings]\nx = \"a\"\n",
     "p.toml:6: language[1].strings.x: expected a string number from 0 to 9999"},
    {"TranslationWithOtherConversions",
     "[product]\nname = \"A\"\n[[language]]\nname = \"English\"\n[language.strings]\n"
     "26 = \"Disk %s%n in %c\"\n",
     "p.toml:6: language[1].strings.26: expected the conversions of the English text (%d %c), "
     "found %s %c"},
    {"TranslationWithoutItsConversion",
     "[product]\nname = \"A\"\n[[language]]\nname = \"English\"\n[language.strings]\n"
     "61 = \"Not on this system.\"\n",
     "p.toml:6: language[1].strings.61: expected the conversions of the English text (%s), found "
     "none"},
    {"AutoCloseWithoutWindow", "[product]\nname = \"A\"\n[[auto_close]]\naction = \"quit\"\n",
     "p.toml:3: auto_close[1].class: expected a window class or a title (or both)"},
    {"BadArchiveInFile", "[product]\nname = \"A\"\n[output]\narchive_in_file = 1\n",
     "p.toml:4: output.archive_in_file: expected true, false or \"auto\""},
    {"UnknownPacking", "[product]\nname = \"A\"\n[output]\npacking = \"zip\"\n",
     "p.toml:4: output.packing: expected one of \"standard\", \"lzma\" or a whole number from 0 "
     "to 1"},
    {"BadTime", "[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\ntime = \"yesterday\"\n",
     "p.toml:5: file[1].time: expected \"source\", \"none\" or a local date and time"},
};

// Takes the temporary folder and the helpers from ProjectTest and the row from the parameter
// interface, so that each bad project runs as its own test.
class BadProjectTest : public ProjectTest, public ::testing::WithParamInterface<BadProject> {};

TEST_P(BadProjectTest, NamesFileLineKeyAndWhatIsExpected) {
  // Several rows name these files. They must exist, or the missing source would be reported in
  // place of the error under test.
  Write("a.txt", "a");
  Write("sub/b.txt", "b");
  Project project;
  EXPECT_EQ(Load(GetParam().text, &project), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Errors, BadProjectTest, ::testing::ValuesIn(kBadProjects),
                         [](const ::testing::TestParamInfo<BadProject>& info) {
                           // Uses the row's name as the suffix, so that a failure shows the case
                           // by name and not by its index.
                           return std::string(info.param.name);
                         });

TEST_F(ProjectTest, SyntaxErrorNamesTheLine) {
  Project project;
  const std::string error = Load("[product]\nname = \"A\"\nversion = \n", &project);
  // Only the beginning is compared; searching backwards from position 0 can match nowhere else.
  // The rest of the message is left open.
  EXPECT_EQ(error.rfind("p.toml:3: syntax error: ", 0), 0u) << error;
}

// Characters beyond ASCII are read in texts and comments, and refused with their line anywhere
// else (the parser must never meet them there: its blank test is undefined for most of them).
TEST_F(ProjectTest, CharactersBeyondAsciiOnlyInTextsAndComments) {
  Project project;
  // Puts such characters into a comment and into all four TOML forms of text: basic, literal, and
  // the multi-line version of each.
  const std::string good =
      "# Caf\xC3\xA9 M\xC3\xBCnster\n[product]\nname = \"Bars Caf\xC3\xA9\"\n"
      "description = 'C:\\M\xC3\xBCnster \"x\"'\npublisher = \"\"\"\n\xE2\x82\xAC \\\" \"\"\"\n"
      "version = '''\xC3\xA9'''\n";
  EXPECT_EQ(Load(good, &project), "");
  // The values are the texts as written (in the installer's code page 1252), escapes,
  // backslashes and quotes included.
  EXPECT_EQ(Str(project.settings.product_name), "Bars Caf\xE9");
  // The Euro sign, three bytes in UTF-8, is the single byte 0x80 in code page 1252. TOML drops the
  // line break straight after the opening quotes, and the escaped quote becomes a plain one.
  EXPECT_EQ(Str(project.settings.Publisher), "\x80 \" ");
  // In a literal text a backslash is an ordinary character, so "\M" is no escape.
  EXPECT_EQ(Str(project.settings.product_description), "C:\\M\xFCnster \"x\"");
  const std::string outside =
      "syntax error: a character beyond ASCII outside a quoted text (TOML allows such characters "
      "only in texts and comments)";
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"[product]\nname = \"A\"\nversion = \xD1\x83\n", "p.toml:3: " + outside},
      {"[product]\n\xC3\xA9 = 1\n", "p.toml:2: " + outside},
      {"[product]\nname = \"\\\xC3\xA9\"\n",
       "p.toml:2: syntax error: a character beyond ASCII after an escape's backslash"},
      {"[product]\nname = \"\xC3\x28\"\n", "p.toml:2: syntax error: a text that is not UTF-8"},
      {"[product]\nname = 'a\n\xC3\xA9'\n",
       "p.toml:3: syntax error: a character beyond ASCII outside a quoted text (TOML allows such "
       "characters only in texts and comments)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.text, &project), c.error) << c.text;
}

// The installer's texts are in code page 1252: a text it cannot show is refused at its line, and
// a language text it cannot show is kept as UTF-16.
TEST_F(ProjectTest, TextsAreInCodePage1252AndLanguageTextsFallBackToUtf16) {
  Project project;
  // Reports the first character that does not fit: the bytes D0 9C are U+041C.
  EXPECT_EQ(Load("[product]\nname = \"A\"\npublisher = \"\xD0\x9C\xD0\xB8\xD1\x80\"\n", &project),
            "p.toml:3: product.publisher: holds U+041C, a character that the installer's code page "
            "1252 cannot show");
  const std::string text =
      "[product]\nname = \"A\"\n[[language]]\nname = \"English\"\n[language.strings]\n"
      "15 = \"\xD0\x93\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB2\xD0\xBE \xE2\x82\xAC\"\n"
      "34 = \"Fertig \xC3\xBC\"\n";
  ASSERT_EQ(Load(text, &project), "");
  // Indexed by string number first and by language second, so [15][0] is text 15 in the first
  // language.
  const auto& strings = project.settings.strings;
  ASSERT_GT(strings.size(), 34u);
  // Bytes FF FE mark the text as UTF-16, lowest byte first. The whole text changes form, even the
  // Euro sign that code page 1252 could show. The length is given because the space holds a zero
  // byte: 2 + 8 characters of 2 bytes = 18.
  EXPECT_EQ(Str(strings[15][0]),
            std::string("\xFF\xFE\x13\x04\x3E\x04\x42\x04\x3E\x04\x32\x04\x3E\x04\x20\x00\xAC\x20", 18));
  // This text fits the code page, so it stays at one byte per character although its neighbour was
  // stored as UTF-16.
  EXPECT_EQ(Str(strings[34][0]), "Fertig \xFC");
}

// Goes one past the limit; the error names the list as a whole and not its last entry.
TEST_F(ProjectTest, MoreThanTwentyLicencesIsAnError) {
  std::string text = "[product]\nname = \"A\"\n";
  for (int i = 0; i < 21; ++i) text += "[[licence]]\ntext = \"L\"\n";
  Project project;
  EXPECT_EQ(Load(text, &project), "p.toml:1: licence: expected at most 20 entries, found 21");
}

// Nothing has been read yet, so the message carries the full path but no line number.
TEST_F(ProjectTest, MissingProjectFileIsAnError) {
  Project project;
  std::string error;
  const std::string path = (dir_ / "none.toml").string();
  EXPECT_FALSE(LoadProject(path, &project, &error));
  EXPECT_EQ(error, path + ": cannot read the project file");
}

TEST_F(ProjectTest, MissingOutputFoldersAreCreated) {
  Write("a.txt", "a");
  Project project;
  ASSERT_EQ(Load("[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\n", &project), "");
  const BuildOutput output = Build(project);
  std::string error;
  // Neither "dist" nor "win" exists, so two levels have to be made.
  const fs::path target = dir_ / "dist" / "win" / "setup.exe";
  ASSERT_TRUE(WriteBuildOutput(output, target.string(), &error)) << error;
  EXPECT_EQ(fs::file_size(target), static_cast<uintmax_t>(output.installer.Length()));
}

TEST_F(ProjectTest, NothingIsWrittenWhenTheOutputCannotBeWritten) {
  Write("a.txt", "a");
  Write("blocker", "not a folder");
  Project project;
  ASSERT_EQ(Load("[product]\nname = \"A\"\n[[file]]\nsource = \"a.txt\"\n", &project), "");
  const BuildOutput output = Build(project);
  std::string error;
  // The output's folder would have to be made where a file stands.
  const fs::path target = dir_ / "blocker" / "setup.exe";
  EXPECT_FALSE(WriteBuildOutput(output, target.string(), &error));
  EXPECT_EQ(error, (dir_ / "blocker").string() + ": cannot create the folder");
  // The failed attempt must not have replaced the file that was in the way.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "blocker"));
  // A folder that exists but cannot take the file: the installer's own message.
  fs::create_directories(dir_ / "taken" / "setup.exe.part");
  // Emptied so that the next message can only come from the second call. A folder named
  // "setup.exe.part" now stands beside the target and is expected to make the write fail.
  error.clear();
  EXPECT_FALSE(WriteBuildOutput(output, (dir_ / "taken" / "setup.exe").string(), &error));
  EXPECT_EQ(error, (dir_ / "taken" / "setup.exe").string() + ": cannot write the installer");
  // No installer may appear under its final name when the write fails.
  EXPECT_FALSE(fs::exists(dir_ / "taken" / "setup.exe"));
}

// --- defaults and the language table ---------------------------------------------------------

TEST_F(ProjectTest, MinimalProjectGetsWorkingDefaults) {
  Write("files/readme.txt", "hello");
  Write("files/sub/tool.exe", "MZ");
  Project project;
  ASSERT_EQ(Load("[product]\nname = \"Hello\"\n[[file]]\nsource = \"files\"\n", &project), "");
  // Reading back also fills the process-wide settings and languages, which the lines below
  // inspect.
  const ReadBack back = ReadInstaller(Build(project));
  const payload::InstallSettings& s = payload::Settings();
  EXPECT_EQ(Str(s.product_name), "Hello");
  EXPECT_EQ(Str(s.volume_base_name), "demo");  // the installer's own name
  EXPECT_NE(s.F1 & 0x4, 0u);                   // an uninstaller
  EXPECT_NE(s.F1 & 0x20, 0u);                  // packed blocks
  EXPECT_NE(s.F2 & 0x1, 0u);                   // checksums tested
  EXPECT_NE(s.F3 & 0x8, 0u);                   // stripped uninstaller
  // The value stored in the header must match the one computed anew from the finished installer's
  // bytes.
  EXPECT_EQ(back.engine_checksum, back.header.engine_checksum);
  ASSERT_EQ(back.records.size(), 2u);
  // Grouped by extension: "exe" before "txt"; folders are kept below the source folder.
  EXPECT_EQ(back.records[0].name, "sub\\tool.exe");
  EXPECT_EQ(back.records[1].name, "readme.txt");
  EXPECT_EQ(back.records[1].contents, "hello");
  EXPECT_EQ(back.records[1].options, 0x4u);  // overwrite always
  // All bits set is what a file without an "attributes" key carries.
  EXPECT_EQ(back.records[1].attributes, 0xFFFFFFFFu);
  EXPECT_TRUE(back.records[1].time.IsValid());  // the source file's time
  // The window's sizes are factors of 26 and 16 points.
  EXPECT_EQ(s.TitleSize, 1.0);

  const payload::LanguageSet& languages = payload::Languages();
  ASSERT_EQ(languages.names.Count(), 1);
  EXPECT_EQ(Str(languages.names.At(0)), "English");
  // The text must end in "Error code: %d": those 14 characters start at its size minus 14.
  EXPECT_EQ(Str(languages.texts.At(0).At(13)).find("Error code: %d"),
            Str(languages.texts.At(0).At(13)).size() - 14);
}

// Texts the engine uses as formats must carry exactly the conversions it passes.
TEST_F(ProjectTest, EnglishFormatsHaveTheEnginesArguments) {
  Project project;
  ASSERT_EQ(Load("[product]\nname = \"A\"\n", &project), "");
  const std::vector<std::vector<core::String>>& strings = project.settings.strings;
  // Maps a string number to the letters of its conversions in the order the engine passes them;
  // "scs" for 19 is a text, a character and a text. A format that asks for other arguments than it
  // gets is undefined behaviour in C.
  const std::map<int, std::string> formats = {
      {10, "s"}, {12, "s"}, {13, "d"},  {16, "c"}, {18, "s"}, {19, "scs"},
      {22, "s"}, {23, "s"}, {26, "dc"}, {38, "s"}, {40, "s"}, {56, "s"},
      {59, "s"}, {61, "s"}, {73, "s"},  {96, "c"}, {99, "s"}};
  // The loop below runs up to string 104, so at least 105 entries must exist before any is
  // indexed.
  ASSERT_GE(strings.size(), 105u);
  for (int n = 0; n <= 104; ++n) {
    const std::string text = Str(strings[n][0]);
    std::string conversions;
    // Takes the character after each percent sign and steps over it. The bound stops one before
    // the end, so a percent sign in last place is not followed out of the text.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '%') conversions += text[++i];
    }
    auto it = formats.find(n);
    // A string that is not in the map must have no conversion at all, so a new format has to be
    // entered there as well.
    EXPECT_EQ(conversions, it == formats.end() ? "" : it->second) << "string " << n;
    // Strings 63 and 64 may be empty; every other one up to 104 needs a text.
    if (n != 63 && n != 64) {
      EXPECT_FALSE(text.empty()) << "string " << n;
    }
  }
}

TEST_F(ProjectTest, LanguageFileWithOtherConversionsIsRefusedAtItsLine) {
  // The conversions are checked only for the texts the engine fills: a '%' elsewhere is free.
  Write("de.toml",
        "name = \"Deutsch\"\n[strings]\n0 = \"100% <product>\"\n"
        "40 = \"Fehler: %s\"\n59 = \"Datei %s%s entfernen?\"\n");
  Project project;
  EXPECT_EQ(Load("[product]\nname = \"A\"\n[[language]]\nfile = \"de.toml\"\n", &project),
            "de.toml:5: strings.59: expected the conversions of the English text (%s), found %s %s");
}

TEST_F(ProjectTest, LanguagesOverrideAndFallBackToEnglish) {
  Write("de.toml", "name = \"Deutsch\"\n[strings]\n0 = \"<product> Installation\"\n");
  Project project;
  // The first language changes one built-in text inline and adds number 200; the second comes from
  // a file that translates text 0 alone.
  ASSERT_EQ(Load("[product]\nname = \"A\"\n"
                 "[[language]]\nname = \"English\"\n[language.strings]\n13 = \"Broken: %d\"\n"
                 "200 = \"extra\"\n"
                 "[[language]]\nfile = \"de.toml\"\n",
                 &project),
            "");
  ReadInstaller(Build(project));
  const payload::LanguageSet& languages = payload::Languages();
  ASSERT_EQ(languages.names.Count(), 2);
  EXPECT_EQ(Str(languages.names.At(1)), "Deutsch");
  // The first language listed is the current one after reading.
  EXPECT_EQ(languages.current, 0);
  EXPECT_EQ(Str(languages.texts.At(0).At(13)), "Broken: %d");
  EXPECT_EQ(Str(languages.texts.At(0).At(200)), "extra");
  EXPECT_EQ(Str(languages.texts.At(1).At(0)), "<product> Installation");
  EXPECT_EQ(Str(languages.texts.At(1).At(2)), "Existing Installation");  // from English
  // The fallback does not cover text 200, which the first language alone defines; in German it is
  // empty.
  EXPECT_TRUE(languages.texts.At(1).At(200).IsEmpty());
}

// --- round trips -----------------------------------------------------------------------------

const char kFullProject[] = R"toml(
[product]
name = "Demo"
description = "Demo Suite"
publisher = "Example Works"
version = "2.5.1"
taskbar_text = "Demo setup"
uninstall_name = "DemoSuite"
registry_key = "Software\\Example\\Demo"
[product.master]
uninstall_name = "Base"
display_name = "Base Product"

[folders]
install_dir = "HKLM\\Software\\Example\\Demo\\Dir"
shared_path = "Example Shared"
shared_base = "app-data"
start_menu = "Example\\Demo"
uninstall_subdir = "Remove"
uninstaller_name = "remove.exe"
install_folder_value = "\\HKLM\\Software\\Example\\Demo\\Folder"
desktop_folder = "Demo Tools"
desktop_folder_icon = "icon.ico"
uninstaller_icon = "icon.ico"

[options]
f1 = 0x40
verify_writes = true
restore_point = true
sixty_four_bit = true

[install]
automatic_mode = "off"
administrator = "recommended"
refused_windows = 0x11
password = "secret"
warning_version = "2.0"
minimum_upgradable_version = "1.5"
status_delay = 250
shortcut_mode = 2
progress_position = 3
wizard_page_options = [1, 2, 3, 4, 5, 6, 7, 8]
date = 2024-05-01
uninstaller_time = 2024-05-02T10:11:12
exit_file = "%InstallDir%\\readme.txt"
exit_program = "%InstallDir%\\demo.exe"
second_exit_file = "%InstallDir%\\notes.txt"
notify_install = "http://example.invalid/i?v=%version%"
notify_upgrade = "http://example.invalid/u"
notify_reinstall = "http://example.invalid/r"
notify_uninstall = "http://example.invalid/x"
root_shortcut_target = "%InstallDir%\\demo.exe"
root_shortcut_name = "Demo"

[window]
title = "Demo Setup"
title_size = 40.5
title_color = "#FF8000"
title_shadow = 1
title_position = 2
title_font = "Arial Bold"
top_color = 0x112233
bottom_color = 0x445566
background = "back.bmp"
background_tpi = 96
bitmap_size = 50
stretch_mode = 1
side_picture_frame = 3
wizard_subtitle = "Installing <product>"
[window.subtitle]
position = 2
color = "#00FF00"
size = 12.0
text = "the suite"
font = "Arial"

[batches]
pre_installation = "echo pre"
post_installation = "echo post"
installation_exit = "echo exit"
uninstall1 = "echo u1"
uninstall2 = "echo u2"
upgrade = "echo up"
reinstall = "echo re"

[[licence]]
file = "licence.txt"
[[readme]]
text = "Read me"

[[delete]]
files = "%InstallDir%\\*.tmp /s"
condition = "size-at-least"
value = 100
at_restart = true

[[association]]
extension = ".demo"
type = "Demo.File"
description = "Demo file"
verb = "open"
label = "&Open"
command = "\"%InstallDir%\\demo.exe\" \"%1\""
icon = "%InstallDir%\\demo.exe,0"
default_verb = true

[[shortcut]]
target = "%InstallDir%\\demo.exe"
name = "Demo"
arguments = "/x"
desktop = true
start_menu = false
startup = true
extra_folder = "%Desktop%"
show = "maximized"
not_recorded = true

[[registry]]
path = "\\HKCU\\Software\\Example\\Demo\\Count"
type = "dword"
value = 7

[[auto_close]]
class = "DemoWindow"
name = "Demo"
action = "ask"
during = "both"

[[firewall]]
target = "8080"
name = "Demo server"
protocols = "both"
keep = true

[[file]]
source = "bin/demo.exe"
shortcut_name = "Demo"
desktop_shortcut = true
start_menu_shortcut = true
shortcut_icon = "demo.ico"
shortcut_arguments = "-v"
shortcut_working_folder = "%InstallDir%"
attributes = ["read-only", "archive"]
time = 2023-01-02T03:04:05

[[file]]
source = "bin/*.dll"
kind = "com-server"
shared = true
overwrite = "if-not-newer"
time = "none"

[[file]]
source = "setup.msi"
kind = "package"
package_option = 5
destination = "%Temp%\\"
name = "demo.msi"
time = "none"

[[file]]
source = "docs"
folder = "help"
recursive = false
to_uninstall_folder = true
time = "none"

[output]
level = "fast"
block_size = 4096
order = "project"
first_volume_id = 77
)toml";

TEST_F(ProjectTest, EverySettingReadsBackThroughTheEngine) {
  // The length is given because the icon's bytes begin with NULs.
  Write("icon.ico", std::string("\0\0\1\0ICON", 8));
  // Has the letters "BM" but no valid picture header, so it is expected back unchanged.
  Write("back.bmp", "BMbitmap");
  Write("licence.txt", "The licence.");
  Write("bin/demo.exe", "MZdemo");
  Write("bin/a.dll", "MZa");
  Write("bin/b.dll", "MZb");
  Write("setup.msi", "MSI");
  Write("docs/guide.txt", "guide");
  // Must not appear among the records, since the entry for "docs" sets recursive to false.
  Write("docs/deeper/skip.txt", "not taken");
  Project project;
  ASSERT_EQ(Load(kFullProject, &project), "");
  const ReadBack back = ReadInstaller(Build(project));
  const payload::InstallSettings& s = payload::Settings();

  EXPECT_EQ(s.F1 & 0x40, 0x40u);  // raw word kept
  EXPECT_EQ(s.F1 & 0x4, 0u);      // named defaults do not apply over a raw word
  EXPECT_NE(s.F1 & 0x40000, 0u);  // verify_writes
  EXPECT_NE(s.F1 & 0x10000, 0u);  // add-on from the master table
  EXPECT_NE(s.F1 & 0x20, 0u);     // packed
  // The whole word is compared, so any further option set by mistake would be found too.
  EXPECT_EQ(s.F3, 0x2u | 0x8);    // restore point, and the stripped-uninstaller default (no f3)
  EXPECT_TRUE(s.requested_64bit);
  EXPECT_EQ(s.automatic_mode_choice, 2);
  EXPECT_EQ(Str(s.TaskbarText), "Demo setup");
  EXPECT_EQ(Str(s.title_text), "Demo Setup");
  EXPECT_DOUBLE_EQ(s.TitleSize, 40.5);
  EXPECT_EQ(s.progress_position, 3u);
  EXPECT_EQ(s.status_delay, 250);
  EXPECT_EQ(s.ShortcutMode, 2);
  EXPECT_EQ(s.uninstaller_time.year, 2024);
  EXPECT_EQ(s.uninstaller_time.second, 12);
  EXPECT_EQ(Str(s.Publisher), "Example Works");
  EXPECT_EQ(Str(s.product_description), "Demo Suite");
  // The name "app-data" is stored as the number 1. Other choices given as words read back as
  // numbers in the same way, for instance "off" as 2 for the automatic mode.
  EXPECT_EQ(s.shared_folder_base, 1);
  EXPECT_EQ(Str(s.ProductStartMenu), "Example\\Demo");
  EXPECT_EQ(Str(s.DisplayVersion), "2.5.1");
  EXPECT_EQ(Str(s.default_directory), "HKLM\\Software\\Example\\Demo\\Dir");
  EXPECT_EQ(Str(s.ProductRegistry), "Software\\Example\\Demo");
  EXPECT_EQ(s.BitmapSize, 50u);
  EXPECT_EQ(s.StretchMode, 1u);
  ASSERT_EQ(s.licence_texts.Count(), 1);
  EXPECT_EQ(Str(s.licence_texts.At(0)), "The licence.");
  ASSERT_EQ(s.readme_texts.Count(), 1);
  EXPECT_EQ(Str(s.readme_texts.At(0)), "Read me");
  EXPECT_EQ(Str(s.UninstallSubdir), "Remove");
  EXPECT_EQ(Str(s.volume_base_name), "demo");
  EXPECT_EQ(Str(s.uninstaller_file_name), "remove.exe");
  EXPECT_EQ(Str(s.uninstall_name), "DemoSuite");
  EXPECT_EQ(Str(s.installation_folder_value), "\\HKLM\\Software\\Example\\Demo\\Folder");
  // The project has "Installing <product>"; the value read back already holds the product's name.
  EXPECT_EQ(Str(s.wizard_subtitle), "Installing Demo");
  EXPECT_EQ(s.side_picture_frame, 3);
  // Windows keeps red in the lowest byte, so FF, 80, 00 turns into 0x0080FF. Colours given as
  // numbers, such as top_color, are stored as written without this swap.
  EXPECT_EQ(s.TitleColor, 0x0080FFu);  // "#FF8000" as a Windows colour
  EXPECT_EQ(s.TitleShadow, 1);
  EXPECT_EQ(s.TitlePosition, 2);
  EXPECT_EQ(Str(s.TitleFont), "Arial Bold");
  EXPECT_EQ(s.TopColor, 0x112233u);
  EXPECT_EQ(s.BottomColor, 0x445566u);
  EXPECT_EQ(Str(s.background_bitmap), "BMbitmap");
  EXPECT_EQ(s.BitmapTPI, 96);
  EXPECT_EQ(s.subtitle_position, 2);
  EXPECT_EQ(s.subtitle_color, 0x00FF00u);
  EXPECT_DOUBLE_EQ(s.subtitle_size, 12.0);
  EXPECT_EQ(Str(s.subtitle_text), "the suite");
  EXPECT_EQ(Str(s.subtitle_font), "Arial");
  EXPECT_EQ(Str(s.master_uninstall_name), "Base");
  EXPECT_EQ(Str(s.master_display_name), "Base Product");
  EXPECT_EQ(Str(s.desktop_folder_name), "Demo Tools");
  // Compared with its length, so the zero bytes of the icon are tested too.
  EXPECT_EQ(Str(s.desktop_folder_icon), std::string("\0\0\1\0ICON", 8));
  EXPECT_EQ(Str(s.pre_installation_batch), "echo pre");
  EXPECT_EQ(Str(s.post_installation_batch), "echo post");
  EXPECT_EQ(Str(s.installation_exit_batch), "echo exit");
  EXPECT_EQ(Str(s.UninstallBatch1), "echo u1");
  EXPECT_EQ(Str(s.UninstallBatch2), "echo u2");
  EXPECT_EQ(Str(s.upgrade_batch), "echo up");
  EXPECT_EQ(Str(s.reinstall_batch), "echo re");
  EXPECT_EQ(s.date_value.year, 2024);
  EXPECT_EQ(s.date_value.month, 5);
  EXPECT_EQ(s.date_value.day, 1);
  EXPECT_EQ(s.refused_windows_versions, 0x11u);
  EXPECT_EQ(s.archive_in_file, 0);
  EXPECT_EQ(s.administrator_requirement, 2);
  EXPECT_EQ(Str(s.exit_file), "%InstallDir%\\readme.txt");
  EXPECT_EQ(Str(s.exit_program), "%InstallDir%\\demo.exe");
  EXPECT_EQ(Str(s.second_exit_file), "%InstallDir%\\notes.txt");
  EXPECT_EQ(Str(s.install_notify_url), "http://example.invalid/i?v=%version%");
  EXPECT_EQ(Str(s.upgrade_notify_url), "http://example.invalid/u");
  EXPECT_EQ(Str(s.reinstall_notify_url), "http://example.invalid/r");
  EXPECT_EQ(Str(s.NotifyURL), "http://example.invalid/x");
  EXPECT_EQ(s.first_volume_id, 77u);
  EXPECT_EQ(Str(s.warning_version), "2.0");
  EXPECT_EQ(Str(s.password), "secret");
  EXPECT_EQ(Str(s.minimum_upgradable_version), "1.5");
  // One line per rule, with target, name, protocols and the keep flag between semicolons: "both"
  // becomes 3 and true becomes 1.
  EXPECT_EQ(Str(s.firewall_list), "8080;Demo server;3;1\r\n");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.wizard_page_options[i], static_cast<uint32_t>(i + 1));
  EXPECT_TRUE(s.uninstaller_icon.IsEmpty());  // only stored with an uninstaller (F1 bit 0x4)

  ASSERT_EQ(s.deletion_rules.Count(), 1);
  EXPECT_EQ(Str(s.deletion_rules.At(0).file_specification), "%InstallDir%\\*.tmp /s");
  EXPECT_EQ(s.deletion_rules.At(0).condition, 5);
  // Given as a number in the project but stored as text.
  EXPECT_EQ(Str(s.deletion_rules.At(0).condition_value), "100");
  EXPECT_EQ(s.deletion_rules.At(0).options, 0x2u);
  ASSERT_EQ(s.associations.Count(), 1);
  const payload::FileAssociation& a = s.associations.At(0);
  EXPECT_EQ(a.flags, 1u);
  EXPECT_EQ(Str(a.extension), ".demo");
  EXPECT_EQ(Str(a.file_type), "Demo.File");
  EXPECT_EQ(Str(a.description), "Demo file");
  EXPECT_EQ(Str(a.verb), "open");
  EXPECT_EQ(Str(a.verb_label), "&Open");
  EXPECT_EQ(Str(a.command), "\"%InstallDir%\\demo.exe\" \"%1\"");
  EXPECT_EQ(Str(a.icon), "%InstallDir%\\demo.exe,0");
  ASSERT_EQ(s.shortcuts.Count(), 1);
  const payload::ShortcutEntry& sc = s.shortcuts.At(0);
  EXPECT_EQ(Str(sc.target), "%InstallDir%\\demo.exe");
  EXPECT_EQ(Str(sc.name), "Demo");
  EXPECT_EQ(Str(sc.arguments), "/x");
  EXPECT_TRUE(sc.desktop);
  // The entry sets start_menu to false, so a switch that ignored its value would be noticed here.
  EXPECT_FALSE(sc.start_menu);
  EXPECT_TRUE(sc.startup);
  EXPECT_EQ(Str(sc.extra_folder), "%Desktop%");
  EXPECT_EQ(sc.show_mode, 2);
  EXPECT_TRUE(sc.not_recorded);
  EXPECT_EQ(Str(s.root_shortcut_target), "%InstallDir%\\demo.exe");
  EXPECT_EQ(Str(s.root_shortcut_name), "Demo");
  ASSERT_EQ(s.registry_values.Count(), 1);
  EXPECT_EQ(Str(s.registry_values.At(0).value_path), "\\HKCU\\Software\\Example\\Demo\\Count");
  // Type 4 is REG_DWORD; the value 7 travels as the text "7".
  EXPECT_EQ(s.registry_values.At(0).type, 4);
  EXPECT_EQ(Str(s.registry_values.At(0).data), "7");
  ASSERT_EQ(s.auto_close.Count(), 1);
  EXPECT_EQ(Str(s.auto_close.At(0).window_class), "DemoWindow");
  EXPECT_EQ(Str(s.auto_close.At(0).display_name), "Demo");
  EXPECT_EQ(s.auto_close.At(0).action, 2);
  // "both" sets three bits, so the moments are a mask and not a simple choice.
  EXPECT_EQ(s.auto_close.At(0).moments, 0x7);

  // Files in project order; the msi renamed, the docs folder not descended.
  ASSERT_EQ(back.records.size(), 5u);
  const ReadRecord& exe = back.records[0];
  EXPECT_EQ(exe.name, "demo.exe");
  EXPECT_EQ(exe.contents, "MZdemo");
  EXPECT_EQ(exe.kind, 0u);
  // 0x4 is the default of overwriting always, which stays on beside the two bits for the file's
  // own shortcuts.
  EXPECT_EQ(exe.options, 0x4u | 0x1 | 0x2);
  // The Windows attributes read-only, 0x1, and archive, 0x20.
  EXPECT_EQ(exe.attributes, 0x21u);
  EXPECT_EQ(exe.kind_text, "Demo");
  EXPECT_EQ(exe.icon, "demo.ico");
  EXPECT_EQ(exe.arguments, "-v");
  EXPECT_EQ(exe.working_folder, "%InstallDir%");
  EXPECT_EQ(exe.time.year, 2023);
  EXPECT_EQ(exe.time.hour, 3);
  EXPECT_EQ(exe.time.second, 5);
  EXPECT_EQ(back.records[1].name, "a.dll");
  EXPECT_EQ(back.records[2].name, "b.dll");
  EXPECT_EQ(back.records[2].kind, 7u);
  // The 0x4 of overwriting always is absent, because this entry asks for "if-not-newer".
  EXPECT_EQ(back.records[2].options, 0x10u | 0x20);
  // The entry says time = "none", so the file's own time on disk must not be carried.
  EXPECT_FALSE(back.records[2].time.HasDate());
  const ReadRecord& msi = back.records[3];
  EXPECT_EQ(msi.name, "demo.msi");
  EXPECT_EQ(msi.kind, 11u);
  EXPECT_EQ(msi.package_option, 5u);
  // The destination keeps its variable and its trailing backslash; nothing is expanded while
  // building.
  EXPECT_EQ(msi.override_text, "%Temp%\\");
  // The name is made of the entry's folder and the path below the source, so "docs" itself does
  // not appear in it.
  EXPECT_EQ(back.records[4].name, "help\\guide.txt");
  EXPECT_EQ(back.records[4].options, 0x4u | 0x40);
  EXPECT_EQ(back.engine_checksum, back.header.engine_checksum);
}

// The installer carries the background picture as a packed DIB: a BMP file with a header the
// installer draws loses its 14-byte file header; other files are carried as they are.
TEST_F(ProjectTest, TheBackgroundPictureIsCarriedWithoutItsFileHeader) {
  // A picture header of 40 bytes, whose first field is its own size. The values are below 256, so
  // setting the lowest byte of each field is enough.
  std::string dib(40, '\0');
  dib[0] = 40;
  dib[4] = 1;   // 1 × 1
  dib[8] = 1;
  dib[12] = 1;  // planes
  dib[14] = 24;
  // One pixel of 24 bits, filled up to 4 bytes because rows of a DIB end on a multiple of four.
  dib += std::string("\x10\x20\x30\0", 4);
  // The file header is 14 bytes long: the letters "BM" and 12 more.
  std::string bmp = "BM" + std::string(12, '\0') + dib;
  struct Case {
    // In the second case the picture header gives its size as 0x7C, 124 instead of 40, so the file
    // is expected back whole, with its 14 bytes still in front.
    std::string file, carried;
  } cases[] = {
      {bmp, dib},
      {"BM" + std::string(12, '\0') + std::string("\x7C\0\0\0", 4) + dib.substr(4),
       "BM" + std::string(12, '\0') + std::string("\x7C\0\0\0", 4) + dib.substr(4)},
      {dib, dib},  // a packed DIB already
  };
  for (const Case& c : cases) {
    Write("back.bmp", c.file);
    Project project;
    ASSERT_EQ(Load("[product]\nname = \"Pic\"\n[window]\nbackground = \"back.bmp\"\n"
                   "[window.subtitle]\ntext = \"sub\"\n",
                   &project),
              "");
    // The return value is not needed: the call is made to fill the process-wide settings compared
    // below.
    ReadInstaller(Build(project));
    EXPECT_EQ(Str(payload::Settings().background_bitmap), c.carried);
    // A subtitle with a text but no size or colour gets these defaults.
    EXPECT_EQ(payload::Settings().subtitle_size, 1.0);
    EXPECT_EQ(payload::Settings().subtitle_color, 0xFEFCECu);
  }
}

TEST_F(ProjectTest, VolumesAndArchiveInFileReadBack) {
  std::string big;
  // A fixed formula, so the contents are the same in each run. The largest product, 29999 * 7919,
  // is about 237 million and still fits an int.
  for (int i = 0; i < 30000; ++i) big += static_cast<char>((i * 7919) >> 5);
  Write("big.bin", big);
  Write("small.txt", "small");
  struct Case {
    const char* output;
    int volumes;
    bool in_file;
  };
  // Unpacked, the two files hold 30005 bytes, more than three parts of 10000. The first part stays
  // with the installer, which leaves three volumes beside it. In the last case the archive stays
  // in the file although a volume size is given.
  for (const Case& c :
       {Case{"volume_size = 10000\npacked = false\n", 3, false},
        Case{"archive_in_file = true\npacked = false\n", 0, true},
        Case{"archive_in_file = true\nvolume_size = 12000\nlevel = \"fast\"\n", 0, true}}) {
    SCOPED_TRACE(c.output);
    Project project;
    ASSERT_EQ(Load(std::string("[product]\nname = \"V\"\n[[file]]\nsource = \"big.bin\"\n"
                               "[[file]]\nsource = \"small.txt\"\n[output]\n") +
                       c.output,
                   &project),
              "");
    const BuildOutput output = Build(project);
    if (c.volumes > 0) {
      ASSERT_EQ(output.volumes.size(), static_cast<size_t>(c.volumes));
      // The installer itself counts as the first volume, so the separate files start at 2.
      EXPECT_EQ(output.volume_names[0], "demo2.ZOV");
    }
    const ReadBack back = ReadInstaller(output);
    EXPECT_EQ(payload::Settings().archive_in_file != 0, c.in_file);
    ASSERT_EQ(back.records.size(), 2u);
    // Contents that cross the border between volumes must come back joined without a gap.
    EXPECT_EQ(back.records[0].contents, big);
    EXPECT_EQ(back.records[1].contents, "small");
  }
}

TEST_F(ProjectTest, LzmaPackingSetsItsBitAndReadsBackInEveryLayout) {
  // An executable-looking file (MZ and x86 calls) and text: the blocks with the executable are
  // also tried with the x86 converter.
  std::string program = "MZ" + std::string(62, '\0');
  for (int i = 0; i < 4000; ++i) {
    // The bytes of a small x86 function start, followed by the opcode of a relative call.
    program += "\x55\x8B\xEC\xE8";
    // A call counts from the end of its 4-byte operand, so each one here aims at the same address
    // 0x4000. The first operand is 16384 - 72 = 16312. Later ones wrap below zero, which is
    // defined for unsigned numbers and means a backward call. The converter can turn such
    // differing operands into equal bytes.
    const uint32_t relative = 0x4000u - static_cast<uint32_t>(program.size() + 4);
    program.append(reinterpret_cast<const char*>(&relative), 4);
  }
  std::string text;
  // Only 97 different lines, so this file packs very well, in contrast to the noise below.
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the text\r\n";
  std::string noise;  // keeps the archive large enough to be kept in the file
  uint32_t x = 1;
  for (int i = 0; i < 40000; ++i) {
    // Unsigned arithmetic may overflow here by design. The fixed start value gives the same bytes
    // in each run, and they hardly shrink when packed.
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 23);
  }
  Write("tool.exe", program);
  Write("notes.txt", text);
  Write("noise.bin", noise);
  struct Case {
    const char* output;
    bool lzma;
    int volumes;
    bool in_file;
  };
  // With packed = false the LZMA choice has no effect and the bit stays clear. The volume count is
  // a lower limit, because it depends on how well the data packs.
  for (const Case& c : {Case{"packing = \"lzma\"\n", true, 0, false},
                        Case{"packing = \"lzma\"\narchive_in_file = true\n", true, 0, true},
                        Case{"packing = \"lzma\"\nvolume_size = 1000\nblock_size = 4096\n",
                             true, 2, false},
                        Case{"packing = \"lzma\"\npacked = false\n", false, 0, false},
                        Case{"packing = \"standard\"\n", false, 0, false}}) {
    SCOPED_TRACE(c.output);
    Project project;
    ASSERT_EQ(Load(std::string("[product]\nname = \"V\"\n[[file]]\nsource = \"tool.exe\"\n"
                               "[[file]]\nsource = \"notes.txt\"\n[[file]]\nsource = "
                               "\"noise.bin\"\n[output]\n") +
                       c.output,
                   &project),
              "");
    // Tested before the build: the bit is already decided when the project is loaded.
    EXPECT_EQ((project.settings.F3 & payload::kF3LzmaBlocks) != 0, c.lzma);
    const BuildOutput output = Build(project);
    if (c.volumes > 0) {
      EXPECT_GE(output.volumes.size(), static_cast<size_t>(c.volumes));
    }
    const ReadBack back = ReadInstaller(output);
    EXPECT_EQ(payload::Settings().archive_in_file != 0, c.in_file);
    ASSERT_EQ(back.records.size(), 3u);  // grouped by extension: .bin, .exe, .txt
    // EXPECT_TRUE on a comparison keeps a failure from printing tens of thousands of bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(back.records[0].contents == noise);
    EXPECT_TRUE(back.records[1].contents == program);
    EXPECT_TRUE(back.records[2].contents == text);
  }
}

TEST_F(ProjectTest, SameInputsGiveTheSameBytes) {
  Write("a.txt", std::string(5000, 'a') + "tail");
  Write("b/c.dat", "c");
  // Two separate loads and builds, so a clock value or a random number anywhere in the output
  // would show as a difference. The files must not be written again in between, since their times
  // go into the records.
  Project first, second;
  const std::string text =
      "[product]\nname = \"D\"\n[[file]]\nsource = \"a.txt\"\n[[file]]\nsource = \"b\"\n"
      "[output]\nvolume_size = 1000\n";
  ASSERT_EQ(Load(text, &first), "");
  ASSERT_EQ(Load(text, &second), "");
  const BuildOutput one = Build(first);
  const BuildOutput two = Build(second);
  // Covers the header, settings, checksums and the first part of the archive in a single
  // comparison.
  EXPECT_EQ(Str(one.installer), Str(two.installer));
  ASSERT_EQ(one.volumes.size(), two.volumes.size());
  for (size_t i = 0; i < one.volumes.size(); ++i) {
    EXPECT_EQ(Str(one.volumes[i]), Str(two.volumes[i]));
  }
}

TEST_F(ProjectTest, WrittenOutputLeavesNoTemporaryFiles) {
  Write("a.txt", std::string(3000, 'x'));
  Project project;
  // Unpacked, 3000 bytes at 500 per volume are sure to need several files, so the volumes are
  // tested as well as the installer.
  ASSERT_EQ(Load("[product]\nname = \"W\"\n[[file]]\nsource = \"a.txt\"\n[output]\n"
                 "volume_size = 500\npacked = false\n",
                 &project),
            "");
  const BuildOutput output = Build(project);
  std::string error;
  // Starts as an empty folder, so whatever is found in it later was put there by the write.
  fs::create_directories(dir_ / "out");
  ASSERT_TRUE(WriteBuildOutput(output, (dir_ / "out" / "demo.exe").string(), &error)) << error;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "out"))
    names.push_back(e.path().filename().string());
  // The order in which a folder is listed is unspecified, so both lists are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"demo.exe"};
  for (const std::string& v : output.volume_names) expected.push_back(v);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// The example projects of the tree build and read back; found by walking up from the working
// folder (the tests run inside the build folder of the tree). examples/full is read as the win32
// build stages it, with the programs that build makes; before that build it is passed over.
TEST_F(ProjectTest, ExamplesBuildAndReadBack) {
  fs::path root = fs::current_path();
  // At the root of the file system no relative part is left and the climb ends; the parent of a
  // root is the root itself, and the loop would otherwise never stop.
  while (!fs::exists(root / "examples" / "minimal" / "project.toml") && root.has_relative_path()) {
    root = root.parent_path();
  }
  if (!fs::exists(root / "examples" / "minimal" / "project.toml")) {
    // Also returns from the test, so the code below can rely on root holding the examples.
    GTEST_SKIP() << "the examples are not below " << fs::current_path();
  }
  std::vector<fs::path> projects = {root / "examples" / "minimal" / "project.toml"};
  const fs::path staged_full = root / "build" / "win32" / "examples" / "full" / "project.toml";
  if (fs::exists(staged_full)) projects.push_back(staged_full);
  for (const fs::path& path : projects) {
    SCOPED_TRACE(path.string());
    Project project;
    std::string error;
    ASSERT_TRUE(LoadProject(path.string(), &project, &error)) << error;
    const ReadBack back = ReadInstaller(Build(project));
    // Each file entry of the loaded project must have become one record.
    EXPECT_EQ(back.records.size(), project.files.size());
    EXPECT_EQ(back.engine_checksum, back.header.engine_checksum);
    // Compared inside the loop, because reading the next example overwrites the process-wide
    // settings.
    EXPECT_EQ(Str(payload::Settings().product_name), Str(project.settings.product_name));
  }
  // A printed note and not a skip, since the minimal example has been tested in full by then.
  if (!fs::exists(staged_full)) std::printf("examples/full is not staged yet: only minimal was read\n");
}

}  // namespace
}  // namespace builder
