// The crash report's pure side: the exception names, the module lookup, the report text in its
// order and layout, the stack walk over a fake memory, the mail of "Inform Us" and the dialog's
// template bytes.
#include "engine/crash_report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "engine/crash_dialog.h"
#include "engine/crash_mail.h"
#include "engine/dialog_template.h"

namespace engine {
namespace {

using core::String;

// Copies by length, not up to a terminating zero, so a stray zero byte in a report would show up
// in the comparison instead of hiding the rest. A std::string also prints readably when an
// expectation fails.
std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// Size counts bytes, so the last address inside the module is base + size - 1: base 0x400000 with
// size 0x1000 ends at 0x400FFF.
ProcessModule Module(const char* path, const char* name, uint32_t base, uint32_t size) {
  ProcessModule module;
  module.path = path;
  module.base_name = name;
  module.base = base;
  module.size = size;
  return module;
}

// --- exception names -----------------------------------------------------------------------------

TEST(CrashReportTest, ExceptionNamesComeFromTheTable) {
  // Unknown codes must give an empty string and not a null pointer: EXPECT_STREQ treats the two as
  // different, so the "" rows pin that down.
  const std::pair<uint32_t, const char*> cases[] = {
      {0xC0000005, "Illegal memory access."},
      {0xC0000094, "Integer divide by zero."},
      {0xC00000FD, "Stack overflow."},
      {0xC000001D, "Invalid instruction executed."},
      {0xC0000096, "Attempt to execute a privileged instruction."},
      {0x80000003, "Breakpoint encountered."},
      {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
      {0xC015000F, "The activation context being deactivated is not the most recently activated one."},
      {0xE06D7363, "Visual C++ structured exception handling."},
      {0xC000013A, "Ctrl+C pressed."},
      // Codes outside the table have an empty name.
      {0x00000000, ""},
      {0xC0000409, ""},
      {0xE0434352, ""},
  };
  for (const auto& [code, text] : cases) {
    // Compares the characters, not the pointers. The hex manipulator only affects how the code is
    // printed when a case fails.
    EXPECT_STREQ(ExceptionName(code), text) << std::hex << code;
  }
}

// --- modules -------------------------------------------------------------------------------------

TEST(CrashReportTest, ModuleRangesEndAtBasePlusSizeMinusOne) {
  core::Vector<ProcessModule> modules;
  modules.Append(Module("C:\\a.exe", "a.exe", 0x400000, 0x1000));
  // With no bytes, an inclusive end of base + size - 1 would be 0x4FFFFF, which lies below the
  // base, so no address can satisfy both bounds.
  modules.Append(Module("C:\\empty.dll", "empty.dll", 0x500000, 0));
  // 0xFFFF0000 + 0x10000 does not fit in 32 bits. A check of the form address < base + size would
  // compare with 0 and reject every address, while the inclusive end 0xFFFFFFFF still fits.
  modules.Append(Module("C:\\top.dll", "top.dll", 0xFFFF0000, 0x10000));
  EXPECT_EQ(ModuleContaining(modules, 0x3FFFFF), nullptr);
  EXPECT_EQ(ModuleContaining(modules, 0x400000)->base_name.Compare("a.exe"), 0);
  EXPECT_EQ(ModuleContaining(modules, 0x400FFF)->base_name.Compare("a.exe"), 0);
  EXPECT_EQ(ModuleContaining(modules, 0x401000), nullptr);
  EXPECT_EQ(ModuleContaining(modules, 0x500000), nullptr);  // a module of no bytes holds nothing
  // The last module of the address space: base + size wraps to 0, and its last byte is inside.
  EXPECT_EQ(ModuleContaining(modules, 0xFFFFFFFF)->base_name.Compare("top.dll"), 0);
}

TEST(CrashReportTest, ModulesSortByBase) {
  core::Vector<ProcessModule> modules;
  // The highest base goes in first and the lowest second, so neither the given order nor its
  // reverse is already sorted.
  modules.Append(Module("c", "c", 0x77000000, 16));
  modules.Append(Module("a", "a", 0x00400000, 16));
  modules.Append(Module("b", "b", 0x10000000, 16));
  SortModulesByBase(&modules);
  // Fatal on purpose: the lines below index three elements and must not run on a shorter list.
  ASSERT_EQ(modules.Count(), 3);
  EXPECT_EQ(modules[0].base, 0x00400000u);
  EXPECT_EQ(modules[1].base, 0x10000000u);
  EXPECT_EQ(modules[2].base, 0x77000000u);
}

// --- the report text -----------------------------------------------------------------------------

CrashReportInputs WriteFaultInputs() {
  // The shared baseline for the report tests: a write to address 0 with every optional part
  // present. Other tests take a copy and change a few fields, so a new value here can alter what
  // they expect as well.
  CrashReportInputs in;
  in.record.code = 0xC0000005;
  // Lies within setup.exe, whose range is 0x400000 to 0x40FFFF; this is what yields the report's
  // "Module: setup.exe" line.
  in.record.address = 0x00401234;
  in.record.accessed_address = 0;
  in.record.write_access = true;
  CrashRegisters& r = in.record.registers;
  r.eflags = 0x10246;
  r.eax = 1;
  r.ebx = 0xB;
  r.ecx = 0xC;
  r.edx = 0xD;
  r.edi = 0xD1;
  r.esi = 0x51;
  r.eip = 0x401234;
  r.ebp = 0x22FF00;
  r.esp = 0x22FEF0;
  r.cs = 0x23;
  r.ds = 0x2B;
  r.es = 0x2B;
  r.fs = 0x53;
  r.gs = 0x2B;
  r.ss = 0x2B;
  in.application_name = "Vantorell Setup";
  in.modules.Append(Module("C:\\setup.exe", "setup.exe", 0x400000, 0x10000));
  in.modules.Append(Module("C:\\windows\\system32\\kernel32.dll", "kernel32.dll", 0x7B000000, 0x100000));
  // Thread ids are printed in decimal, unlike addresses and registers: 36 appears as "36", not
  // "24".
  in.thread_id = 36;
  in.main_thread_id = 32;
  in.has_times = true;
  // The three times cover the unit choice: 1500 ms is printed as "1.5 seconds", while 15 and 0
  // stay in milliseconds.
  in.times.elapsed_ms = 1500;
  in.times.kernel_ms = 15;
  in.times.user_ms = 0;
  in.system.windows_name = "Windows 7 Ultimate N Service Pack 1";
  in.system.browser_version = "8.0.6001.18702";
  in.system.language = "English (United States)";
  in.system.locale = 0x409;
  in.system.code_page = 1252;
  in.out_of_memory_occurred = true;
  // The call stack is finished text that the report appends as it is. It brings its own line end,
  // and the report adds none after it.
  in.call_stack = "0022FF00 00401234 setup.exe\r\n";
  return in;
}

TEST(CrashReportTest, ReportHasEveryPartInOrder) {
  // The whole text is compared at once, so order, blank lines and padding all count. Addresses and
  // registers take eight upper-case hex digits, even the segment registers, and names are
  // right-aligned, so " CS" gets one more space than "EAX". A module line shows first and last
  // address: 0x7B000000 + 0x100000 - 1 is 7B0FFFFF.
  EXPECT_EQ(Bytes(FormatCrashReport(WriteFaultInputs())),
            "Exception: Illegal memory access.\r\n"
            "\r\n"
            "Product: Vantorell Setup\r\n"
            "Exception code: C0000005\r\n"
            "Address: 00401234\r\n"
            "Module: setup.exe\r\n"
            "Read/write: write\r\n"
            "Memory address: 00000000\r\n"
            "Thread ID: 36  Main Thread: 32\r\n"
            "Process/kernel/user time: 1.5 seconds / 15 milliseconds / 0 milliseconds\r\n"
            "OS: Windows 7 Ultimate N Service Pack 1\r\n"
            "IE: 8.0.6001.18702\r\n"
            "Language: English (United States)\r\n"
            "Locale: 0x409  Codepage: 1252\r\n"
            "A previous out-of-memory condition occurred.\r\n"
            "\r\n"
            "CPU Registers:\r\n"
            "Flags: 00010246\r\n"
            "  EAX: 00000001\r\n"
            "  EBX: 0000000B\r\n"
            "  ECX: 0000000C\r\n"
            "  EDX: 0000000D\r\n"
            "  EDI: 000000D1\r\n"
            "  ESI: 00000051\r\n"
            "  EIP: 00401234\r\n"
            "  EBP: 0022FF00\r\n"
            "  ESP: 0022FEF0\r\n"
            "   CS: 00000023\r\n"
            "   DS: 0000002B\r\n"
            "   ES: 0000002B\r\n"
            "   FS: 00000053\r\n"
            "   GS: 0000002B\r\n"
            "   SS: 0000002B\r\n"
            "\r\n"
            "Modules:\r\n"
            "00400000 0040FFFF C:\\setup.exe\r\n"
            "7B000000 7B0FFFFF C:\\windows\\system32\\kernel32.dll\r\n"
            "\r\n"
            "Call Stack:\r\n"
            "0022FF00 00401234 setup.exe\r\n");
}

TEST(CrashReportTest, OptionalLinesFollowWhatIsKnown) {
  // A division by zero outside every module, without process times, modules or an earlier
  // out-of-memory condition: no module, access, time, note or module-list lines.
  CrashReportInputs in = WriteFaultInputs();
  in.record.code = 0xC0000094;
  // Falls in the gap between the two listed modules: above 0x40FFFF, where setup.exe ends, and
  // below 0x7B000000, where kernel32.dll starts.
  in.record.address = 0x12345678;
  in.record.write_access = true;  // meaningless for a code other than an access violation
  in.has_times = false;
  in.out_of_memory_occurred = false;
  in.call_stack = "";
  String report = FormatCrashReport(in);
  std::string text = Bytes(report);
  // Searching backwards from position 0 can match only at position 0, so this is a prefix test.
  // The prefix runs on to the thread line to show that nothing is left between it and the address,
  // not even a blank line.
  EXPECT_EQ(text.rfind("Exception: Integer divide by zero.\r\n\r\nProduct: Vantorell Setup\r\n"
                       "Exception code: C0000094\r\nAddress: 12345678\r\nThread ID: 36",
                       0),
            0u)
      << text;
  // The colon and space in "Module: " matter: the module list is still in this report, and its
  // heading "Modules:" must not count as a match.
  for (const char* absent : {"Module: ", "Read/write", "Memory address", "Process/kernel",
                             "out-of-memory"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(text.find("\r\n\r\nModules:\r\n"), std::string::npos);

  // With an empty list the heading goes, and so does the blank line that otherwise separates the
  // modules from the call stack.
  in.modules.Clear();
  text = Bytes(FormatCrashReport(in));
  EXPECT_EQ(text.find("Modules:"), std::string::npos);
  // The report then ends with the last register and the empty call stack.
  const std::string ending = "   SS: 0000002B\r\nCall Stack:\r\n";
  // Guards the subtraction below: the sizes are unsigned, so a report shorter than the ending
  // would wrap to a huge offset and make substr throw.
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST(CrashReportTest, ReadAccessAndOverlappingModulesAndLocaleWithoutLeadingZeros) {
  CrashReportInputs in = WriteFaultInputs();
  in.record.write_access = false;
  in.record.accessed_address = 0xDEADBEEF;
  // Covers 0x401000 to 0x401FFF, so the fault address 0x401234 lies in both modules. The report
  // must then print a "Module:" line for each of them, not just for the first match.
  in.modules.Append(Module("C:\\inner.dll", "inner.dll", 0x401000, 0x1000));  // inside setup.exe
  // Appending put inner.dll after kernel32.dll; sorting moves it between the two older entries,
  // back into base order.
  SortModulesByBase(&in.modules);
  // The locale is hex without padding, so 0x0C0A becomes "0xC0A"; the code page beside it is
  // decimal.
  in.system.locale = 0x0C0A;
  in.system.code_page = 936;
  const std::string text = Bytes(FormatCrashReport(in));
  EXPECT_NE(text.find("Module: setup.exe\r\nModule: inner.dll\r\nRead/write: read\r\n"
                      "Memory address: DEADBEEF\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Locale: 0xC0A  Codepage: 936\r\n"), std::string::npos);
}

// --- the stack walk ------------------------------------------------------------------------------

// Memory of frames: frame pointer -> (saved frame, return address); anything else is unreadable.
class FakeStack : public StackMemory {
 public:
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> frames;
  // Keyed by exact address: a lookup one byte off finds nothing, unlike a resolver that picks the
  // nearest preceding symbol.
  std::map<uint32_t, std::string> symbols;
  int reads = 0;

  bool ReadFrame(uint32_t address, uint32_t* saved, uint32_t* ret) override {
    ++reads;
    auto it = frames.find(address);
    // A failed read leaves both outputs untouched, so a caller must look at the result before
    // using them.
    if (it == frames.end()) return false;
    *saved = it->second.first;
    *ret = it->second.second;
    return true;
  }
  String SymbolName(uint32_t address) override {
    auto it = symbols.find(address);
    // An empty name stands for "no symbol"; the walk then ends its line after the module name.
    return it == symbols.end() ? String() : String(it->second.c_str());
  }
};

// The names are in mixed case on purpose. The walks are given "setup.exe" and expect lower-case
// module names in their output, so a change that keeps the original case breaks the expected
// lines.
core::Vector<ProcessModule> WalkModules() {
  core::Vector<ProcessModule> modules;
  modules.Append(Module("C:\\Setup.EXE", "Setup.EXE", 0x400000, 0x10000));
  modules.Append(Module("C:\\windows\\system32\\ole32.dll", "OLE32.dll", 0x10000000, 0x10000));
  return modules;
}

TEST(CrashReportTest, StackWalkFollowsTheFramePointerChain) {
  // Each line pairs a frame pointer with the code address that belongs to it. The first line is
  // the given pair, 0x1000 and 0x401234. Reading frame 0x1000 yields 0x1010 and 0x10000100, which
  // form the second line, and so on until the read at 0x1030 fails, after the fourth line.
  FakeStack memory;
  memory.frames[0x1000] = {0x1010, 0x10000100};
  memory.frames[0x1010] = {0x1020, 0x00500000};  // no module
  memory.frames[0x1020] = {0x1030, 0x00401000};  // 0x1030 is unreadable: the walk ends there
  // Also in the executable, yet printed: being in the executable is not by itself enough to have a
  // name left out, as the entry for 0x401000 is.
  memory.symbols[0x401234] = "Fault";
  memory.symbols[0x10000100] = "CoInitializeEx";  // in another module than the executable
  memory.symbols[0x401000] = "CoInitializeEx";    // in the executable: an export, left out
  String out;
  WalkStack(0x1000, 0x401234, WalkModules(), "setup.exe", &memory, &out);
  // The line for 0x00500000 keeps the space after the address although no module name follows; the
  // exact comparison depends on it.
  EXPECT_EQ(Bytes(out),
            "00001000 00401234 setup.exe Fault\r\n"
            "00001010 10000100 ole32.dll CoInitializeEx\r\n"
            "00001020 00500000 \r\n"
            "00001030 00401000 setup.exe\r\n");
}

TEST(CrashReportTest, StackWalkStops) {
  struct Case {
    const char* what;
    uint32_t ebp;
    uint32_t eip;
    int lines;
  };
  // A chain that loops on itself would never end but for the frame limit.
  FakeStack memory;
  memory.frames[0x2000] = {0x2000, 0x401000};
  memory.frames[0x3000] = {0x3002, 0x401000};  // the saved frame is not a multiple of 4
  memory.frames[0x4000] = {0x4010, 0};          // the next return address is 0
  // The counts show the order of steps. Alignment and a zero code address are checked before a
  // line is written, so a bad start gives 0 lines. The frame is read only after its line is
  // written, so an unreadable first frame still gives 1. In the misaligned case 0x3002 leaves a
  // remainder of 2 when divided by 4, and the walk stops after the line for 0x3000.
  const Case cases[] = {
      {"looping chain", 0x2000, 0x401000, kMaxStackFrames},
      {"misaligned next frame", 0x3000, 0x401000, 1},
      {"zero return address", 0x4000, 0x401000, 1},
      {"misaligned first frame", 0x2001, 0x401000, 0},
      {"zero instruction pointer", 0x2000, 0, 0},
      {"unreadable first frame", 0x9000, 0x401000, 1},
  };
  for (const Case& c : cases) {
    String out;
    WalkStack(c.ebp, c.eip, WalkModules(), "setup.exe", &memory, &out);
    int lines = 0;
    // Counts line ends as CR LF pairs. Stopping one short of the length keeps out[i + 1] inside
    // the text, and an empty text gives 0.
    for (int i = 0; i + 1 < out.Length(); ++i) lines += out[i] == '\r' && out[i + 1] == '\n';
    EXPECT_EQ(lines, c.lines) << c.what << "\n" << Bytes(out);
  }
}

TEST(CrashReportTest, StackWalkOverACaptureKeepsTheFramesAsTheyWere) {
  FakeStack memory;
  memory.frames[0x1000] = {0x1010, 0x401100};
  memory.frames[0x1010] = {0x1020, 0x401200};
  memory.frames[0x1020] = {0x1003, 0x401300};  // misaligned: the chain ends after this frame
  memory.symbols[0x401100] = "Inner";
  String live;
  // Walked before anything is changed, as the reference that the walk over the capture must
  // reproduce.
  WalkStack(0x1000, 0x401000, WalkModules(), "setup.exe", &memory, &live);

  FrameCapture capture;
  CaptureFrames(0x1000, 0x401000, &memory, &capture);
  EXPECT_EQ(capture.count, 3);
  // The report's own stack use then overwrites the frames: the walk over the capture still reads
  // what they held, and names its symbols through the live memory.
  memory.frames[0x1000] = {0x7777, 0x12345678};
  // From here a walk over the live memory would give a single line: frame 0x1000 now leads to
  // 0x7777, which is not a multiple of 4, and 0x1010 can no longer be read.
  memory.frames.erase(0x1010);
  CapturedStack captured(capture, &memory);
  String walked;
  WalkStack(0x1000, 0x401000, WalkModules(), "setup.exe", &captured, &walked);
  // Equality with the live walk alone would also hold if both were wrong in the same way, so the
  // literal text is checked as well.
  EXPECT_EQ(Bytes(walked), Bytes(live));
  EXPECT_EQ(Bytes(walked),
            "00001000 00401000 setup.exe\r\n"
            "00001010 00401100 setup.exe Inner\r\n"
            "00001020 00401200 setup.exe\r\n");

  // The capture holds at most the walk's limit.
  memory.frames[0x2000] = {0x2000, 0x401000};
  // Frame 0x2000 names itself as its caller, so only the limit can end this capture. Sharing the
  // limit with the walk means a captured chain is not cut shorter than a live one.
  CaptureFrames(0x2000, 0x401000, &memory, &capture);
  EXPECT_EQ(capture.count, kMaxStackFrames);
}

// --- the mail ------------------------------------------------------------------------------------

TEST(CrashReportTest, MailWithoutAddressOrCommentsIsTheReportAlone) {
  const CrashMail mail =
      ComposeCrashMail("REPORT\r\n", "", "", "setup.exe", String(kCrashInternalHeader));
  EXPECT_EQ(Bytes(mail.subject), "Exception - Installer 25.0: setup.exe");
  EXPECT_EQ(Bytes(mail.headers), "X-Tessaline-Internal: 2\r\n");
  // The body is the report unchanged: an empty address or comment adds no heading and no blank
  // line.
  EXPECT_EQ(Bytes(mail.body), "REPORT\r\n");
}

TEST(CrashReportTest, MailCarriesTheAddressAndTheComments) {
  // The header is passed with blanks around it and its own line end. The result must hold it
  // trimmed, with exactly one CR LF, since an extra one would read as the blank line that ends a
  // mail's headers.
  const CrashMail mail = ComposeCrashMail("REPORT\r\n", "user@example.org",
                                          "Clicked Next twice.\r\nThen it closed.", "s.exe",
                                          "  X-Tessaline-Internal: 2 \r\n");
  EXPECT_EQ(Bytes(mail.headers),
            "X-Tessaline-Internal: 2\r\n"
            "X-Exception-Email: user@example.org\r\n"
            "Reply-To: user@example.org\r\n");
  // Each added section starts with its own CR LF, which makes a blank line after a report that
  // already ends its last line. The comments go in last and as typed, with no line end added.
  EXPECT_EQ(Bytes(mail.body),
            "REPORT\r\n"
            "\r\nEmail: user@example.org\r\n"
            "\r\nComments:\r\nClicked Next twice.\r\nThen it closed.");

  // Comments alone; a blank internal header line gives no header line.
  const CrashMail comments_only = ComposeCrashMail("R", "", "c", "s.exe", " \t");
  EXPECT_EQ(Bytes(comments_only.headers), "");
  // "R" has no line end, so the section's leading CR LF merely finishes that line and no blank
  // line appears.
  EXPECT_EQ(Bytes(comments_only.body), "R\r\nComments:\r\nc");
}

TEST(CrashReportTest, FormFieldsAreFromBodySubjectHeadersInOrder) {
  CrashContacts contacts;
  contacts.support_address = "support@example.com";
  // The user's address differs from the support address to show that "from" takes the support
  // address; the user's travels in the body and the headers.
  const CrashMail mail = ComposeCrashMail("R", "u@example.org", "", "s.exe", kCrashInternalHeader);
  const core::Vector<FormField> fields = CrashMailFields(contacts, mail);
  ASSERT_EQ(fields.Count(), 4);
  // The position in the list is checked as well as the name, so reordering the fields fails here.
  const char* names[] = {"from", "body", "subject", "headers"};
  const String values[] = {contacts.support_address, mail.body, mail.subject, mail.headers};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Bytes(fields[i].name), names[i]);
    EXPECT_EQ(Bytes(fields[i].value), Bytes(values[i]));
  }
}

TEST(CrashReportTest, ApologyNamesTheOrganisationAsText) {
  // The percent signs must come through untouched. If the name were used as part of a format
  // string, "%s" and "%d" would be taken as conversions with no arguments behind them.
  EXPECT_EQ(Bytes(ApologyText("Acme 100% Support %s%d")),
            "We apologize for the inconvenience, but the program has performed an illegal "
            "operation and must close.  Please report this problem to Acme 100% Support %s%d by "
            "clicking the \"Inform Us\" button below.");
}

// --- the dialog template -------------------------------------------------------------------------

uint16_t Word(const String& bytes, int at) {
  // Low byte first. The casts to unsigned char matter where char is signed: byte 0x82 would
  // otherwise widen to a negative number and turn the word 0x0082 into 0xFF82.
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}
uint32_t Dword(const String& bytes, int at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }
// Reads a UTF-16 text of ASCII characters at *at and moves past its terminating zero.
std::string Text(const String& bytes, int* at) {
  std::string text;
  // The loop stops with the position still on the zero, so the step after it is needed to reach
  // the next field. An empty text therefore still takes two bytes.
  for (uint16_t c; (c = Word(bytes, *at)) != 0; *at += 2) text.push_back(static_cast<char>(c));
  *at += 2;
  return text;
}

TEST(CrashReportTest, ExceptionDialogTemplateReadsBackAsTheSystemReadsIt) {
  const DialogTemplate dialog = ExceptionDialogTemplate();
  const String& b = dialog.Bytes();
  EXPECT_NE(Dword(b, 0) & 0x40, 0u);  // DS_SETFONT: the face follows the caption
  // The item count follows two 4-byte style fields. The check is fatal because the loop below
  // reads nine items by offset.
  ASSERT_EQ(Word(b, 8), 9);
  // The fixed header is 18 bytes: two 4-byte styles, the 2-byte count and four 2-byte values for
  // position and size.
  int at = 18;
  EXPECT_EQ(Word(b, at), 0);  // no menu
  EXPECT_EQ(Word(b, at + 2), 0);  // the standard class
  at += 4;
  EXPECT_EQ(Text(b, &at), "Illegal Operation");
  // The point size, present only because DS_SETFONT is set; without that flag neither it nor the
  // face name would be in the template.
  EXPECT_EQ(Word(b, at), 10);
  at += 2;
  EXPECT_EQ(Text(b, &at), "Arial");
  // In template order, which is also the order in which the system creates the controls and the
  // Tab key visits them. The kinds are the system's class codes: 0x80 button, 0x81 edit, 0x82
  // static text.
  const struct {
    uint16_t id;
    uint16_t kind;
    const char* text;
  } expected[] = {
      {2702, 0x82, ""},
      {2703, 0x81, ""},
      {2706, 0x82, "Please enter your email address.  This is optional but recommended because "
                   "reproducing the crash may require a few questions."},
      {2705, 0x81, ""},
      {2708, 0x82, "Comments / steps to reproduce:"},
      {2707, 0x81, ""},
      {2700, 0x80, "Inform Us"},
      {2704, 0x80, "Copy Report"},
      {2701, 0x80, "Exit"},
  };
  for (const auto& item : expected) {
    // Rounds up and leaves multiples of 4 alone: 61 becomes 64, and 64 stays 64. The texts vary in
    // length, so without this step the reads would drift into the padding.
    at = (at + 3) & ~3;  // every item starts on a 4-byte boundary of the template
    const uint32_t style = Dword(b, at);
    EXPECT_EQ(style & 0x50000000u, 0x50000000u) << item.id;  // WS_CHILD | WS_VISIBLE
    // The id comes after two 4-byte styles and four 2-byte values for position and size, hence
    // offset 16.
    EXPECT_EQ(Word(b, at + 16), item.id);
    // 0xFFFF says that the class is given as a numeric code in the next word, not as a text.
    EXPECT_EQ(Word(b, at + 18), 0xFFFF);
    EXPECT_EQ(Word(b, at + 20), item.kind) << item.id;
    // 18 bytes of fixed item fields plus the two class words; the item's text starts here.
    at += 22;
    EXPECT_EQ(Text(b, &at), item.text);
    EXPECT_EQ(Word(b, at), 0);  // no creation data
    at += 2;
    if (item.id == 2703) {
      EXPECT_EQ(style & 0x00200804u, 0x00200804u);  // scroll bar, read-only, multi-line
    }
    if (item.id == 2700) {
      // The low four bits of a button's style hold its type as a number, so they are compared as a
      // whole and not tested bit by bit.
      EXPECT_EQ(style & 0xF, 1u);  // the default push button
    }
  }
  // The last item must end exactly at the end of the bytes: no tenth item, no padding after it and
  // no miscounted length earlier on.
  EXPECT_EQ(at, b.Length());
}

}  // namespace
}  // namespace engine
