// RegistryKey against the real registry of the Wine prefix. Effects are also checked from
// outside the process: values written here are exported with the system's reg.exe and read from
// the exported file, and values made by reg.exe (add, import) are read here.
#include "core/registry.h"
#include "core/win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"

namespace core {
namespace {

using namespace std::string_literals;

// Parent of the per-test keys. The fixture appends the test's name and removes only that subkey,
// so this key itself may stay behind between runs.
constexpr char kTestRoot[] = "Software\\VantorellRegistryTest";

// Builds from the counted length, not from the first zero, so texts with inner or trailing zero
// bytes compare whole. "abc\0" and "abc" would look equal through a plain C string.
std::string Bytes(const String& s) { return std::string(s.Text(), s.Length()); }

// GoogleTest has no current test outside a running one and returns null there, so this may be
// called only from a test body or from SetUp and TearDown.
std::string CurrentTestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string Utf16ToUtf8(const wchar_t* text, int count) {
  // The first call only measures, the second fills. Because the count is explicit, no terminating
  // zero is included in the size. A count of 0 makes the conversion return 0 and the result is an
  // empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, count, &out[0], size, nullptr, nullptr);
  return out;
}

std::string TempFile(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  // GetTempPathA returns a folder that already ends in a backslash, so the name follows directly.
  return std::string(dir) + name;
}

// Runs one of the system's own programs (reg.exe from the system folder, never one of the same
// name elsewhere) and returns its exit code, or -1 when it did not start or end.
int RunSystemTool(const std::string& arguments) {
  char system_dir[MAX_PATH];
  GetSystemDirectoryA(system_dir, MAX_PATH);
  // The quotes keep a system folder with spaces together, because CreateProcessA gets no separate
  // program name below and takes it from the start of this line. Callers must quote their own
  // arguments in the same way.
  std::string command = "\""s + system_dir + "\\reg.exe\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a writable command line, hence the pointer into the string's own buffer
  // instead of c_str().
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  // Stays at -1 when the tool is still running after 60 seconds; the process is then left alone,
  // not ended. Callers compare with 0, so a timeout counts as a failure.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  // A successful start hands over two handles, and both must be closed here. Closing them does not
  // affect the process itself.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The value lines of one key as reg.exe exports them (UTF-16 file, converted to UTF-8), sorted.
std::vector<std::string> ExportValueLines(const std::string& key) {
  const std::string file = TempFile("vantorell_registry_export.reg");
  // Removes the file of an earlier export first. Otherwise a failed export would leave old content
  // to be read as if it were the present state of the key.
  DeleteFileA(file.c_str());
  // EXPECT rather than ASSERT, since the fatal form can be used only in functions that return
  // void. After a failure the function goes on and usually ends at the missing file below. The /y
  // switch keeps reg.exe from asking before it overwrites.
  EXPECT_EQ(RunSystemTool("export \"" + key + "\" \"" + file + "\" /y"), 0) << key;
  std::vector<std::string> lines;
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "no export file for " << key;
    return lines;
  }
  std::string raw;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) raw.append(chunk, got);
  fclose(f);
  DeleteFileA(file.c_str());
  // wchar_t has two bytes on Windows, so half the byte count gives the number of characters. The
  // bytes are copied, not reinterpreted in place, which avoids any alignment question.
  std::wstring wide(raw.size() / 2, L'\0');
  memcpy(&wide[0], raw.data(), wide.size() * 2);
  // Drops the byte order mark, so that the text begins with the header line of the export.
  if (!wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
  const std::string text = Utf16ToUtf8(wide.data(), static_cast<int>(wide.size()));
  // Stays false until the bracketed line of the wanted key is seen, so the header lines before the
  // first key are not taken for values.
  bool in_key = false;
  size_t pos = 0;
  while (pos < text.size()) {
    // A long hex line goes on in the next line after a backslash: join them.
    std::string line;
    // Joining works on parts: "hex(7):43,00,\" followed by "  3a,00" gives "hex(7):43,00,3a,00".
    // The backslash is popped and the indentation of the following part is removed. Text lines end
    // in a quote, so a backslash inside a path does not trigger it. The end of the text ends the
    // loop even after a backslash.
    for (;;) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(pos, end - pos);
      // Skips the two characters of the line break. At the end of the text this puts pos beyond
      // the size, which both loops test for before they search again.
      pos = end + 2;
      if (!line.empty()) part.erase(0, part.find_first_not_of(' '));
      line += part;
      if (line.empty() || line.back() != '\\' || pos >= text.size()) break;
      line.pop_back();
    }
    if (!line.empty() && line[0] == '[') {
      // An export also contains all subkeys, each under its own bracketed line. Comparing the
      // whole line switches collecting off again at the first subkey. The comparison is exact, so
      // callers must pass the long root name, such as HKEY_CURRENT_USER; with HKCU nothing would
      // match and the result would be empty.
      in_key = line == "[" + key + "]";
    } else if (in_key && !line.empty()) {
      lines.push_back(line);
    }
  }
  // Sorted so that callers can compare without relying on the order in which values are exported.
  // The expected list has to be sorted by the same rule.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Removes a test key with everything below it, without the code under test.
void RemoveTree(HKEY root, const std::string& path) {
  // Both results are ignored, because the key is often absent: the fixture calls this for both
  // roots although many tests use only one. The second call takes the key itself if the tree
  // deletion has left it.
  RegDeleteTreeA(root, path.c_str());
  RegDeleteKeyA(root, path.c_str());
}

bool RawKeyExists(HKEY root, const std::string& path) {
  HKEY key;
  // Opens and never creates, so the check itself cannot bring about the key it looks for. False
  // means that the key could not be opened for reading, for whatever reason.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Stored size and bytes of a value as the 16-bit query sees them (the system's own storage).
std::string RawWideValue(HKEY root, const std::string& path, const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  // Enough for the short texts used here. A value longer than 256 bytes makes the query fail and
  // is reported as "(no value)".
  BYTE buffer[256];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  // The W form returns the stored 16-bit data without converting it to 8-bit text, and size is set
  // to the stored byte count. That count shows whether a terminating zero was stored: "abc" has 6
  // bytes without and 8 with it.
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return "(no value)";
  return std::string(reinterpret_cast<char*>(buffer), size);
}

void MakeKey(HKEY root, const std::string& path) {
  HKEY key;
  // Creates missing parent keys as well and succeeds on a key that exists. A failed ASSERT leaves
  // only this helper; the calling test continues.
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetRaw(HKEY root, const std::string& path, const char* name, DWORD type, const void* data,
            DWORD size) {
  HKEY key;
  // Makes the key with all its parents when needed, so tests can set up a deep tree with a single
  // call.
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and must count the terminating zero of a text: callers pass 2 for "x" and
  // 6 for "value".
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Each test works below its own key under HKEY_CURRENT_USER (and HKEY_LOCAL_MACHINE where a test
// needs it), removed before and after.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the removals, which use it. The test's name keeps the keys of different
    // tests apart, and removing first clears what an interrupted run has left.
    path_ = std::string(kTestRoot) + "\\" + CurrentTestName();
    RemoveTree(HKEY_CURRENT_USER, path_);
    RemoveTree(HKEY_LOCAL_MACHINE, path_);
  }
  void TearDown() override {
    RemoveTree(HKEY_CURRENT_USER, path_);
    RemoveTree(HKEY_LOCAL_MACHINE, path_);
  }
  std::string Sub(const std::string& tail) const { return path_ + "\\" + tail; }
  // The long root name is the form used by key names in RegistryKey and by the lines of an export.
  // RegistryKey::name() has one more backslash at its end, which the tests add themselves.
  std::string UserName() const { return "HKEY_CURRENT_USER\\" + path_; }

  // Has no root and no backslash at either end, so the same text serves under both roots and can
  // be extended by Sub().
  std::string path_;
};

// --- opening, closing, names ---

TEST_F(RegistryTest, NestedOpensAreUndoneOneByOne) {
  RegistryKey key;
  EXPECT_EQ(key.handle(), nullptr);
  // Open returns 2 for a key it created, 1 for one that existed and 0 on failure. This is the
  // reverse of the system's own disposition numbers, where 1 means created and 2 means opened.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("A").c_str(), 0, kRegistryReadWrite), 2);
  EXPECT_EQ(Bytes(key.name()), "HKEY_LOCAL_MACHINE\\" + Sub("A") + "\\");
  // Kept to show that closing B brings back this very handle.
  const HKEY a = key.handle();
  ASSERT_NE(a, nullptr);

  ASSERT_EQ(key.OpenChild("B", 0, kRegistryReadWrite), 2);
  EXPECT_EQ(Bytes(key.name()), "HKEY_LOCAL_MACHINE\\" + Sub("A\\B") + "\\");
  EXPECT_NE(key.handle(), a);
  // Depth counts the remembered earlier states: the state with no key before A, and A before B.
  // Each Close takes one of them back.
  EXPECT_EQ(key.depth(), 2);

  key.Close();
  EXPECT_EQ(key.handle(), a);
  EXPECT_EQ(Bytes(key.name()), "HKEY_LOCAL_MACHINE\\" + Sub("A") + "\\");
  EXPECT_TRUE(key.WriteDword("StillUsable", 1, 0)) << "the A handle is current and open";
  key.Close();
  EXPECT_EQ(key.handle(), nullptr);
  EXPECT_EQ(Bytes(key.name()), "");
  EXPECT_EQ(key.depth(), 0);

  // Both keys exist now: opening again reports existing keys.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("A\\B").c_str(), 0, kRegistryReadWrite), 1);
  // Opened on top of A\B without a Close in between, so two states are on the stack when CloseAll
  // undoes them together.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("A").c_str(), REGKEY_OPEN_ONLY, kRegistryRead), 1);
  key.CloseAll();
  EXPECT_EQ(key.handle(), nullptr);
  EXPECT_EQ(key.depth(), 0);
}

TEST_F(RegistryTest, OpenWithoutPushReplacesTheCurrentKey) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Sub("A").c_str(), 0, kRegistryReadWrite), 2);
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Sub("B").c_str(), REGKEY_NO_PUSH, kRegistryReadWrite), 2);
  EXPECT_EQ(key.depth(), 1) << "only the state before A is remembered";
  EXPECT_EQ(Bytes(key.name()), UserName() + "\\B\\");
  // One Close leads straight to the state without a key, because A was replaced and not
  // remembered.
  key.Close();
  EXPECT_EQ(key.handle(), nullptr);
}

TEST_F(RegistryTest, FailedOpensChangeNothing) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  const HKEY before = key.handle();

  // Open only: a missing key fails and is not created.
  SetLastError(0);
  // The error code was set to 0 just before, so the code checked next must come from this call and
  // not from an earlier one.
  EXPECT_EQ(key.OpenChild("Missing", REGKEY_OPEN_ONLY, kRegistryRead), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("Missing")));
  EXPECT_EQ(key.handle(), before);
  EXPECT_EQ(key.depth(), 1);
  EXPECT_EQ(Bytes(key.name()), UserName() + "\\");

  // The bracketed form needs its leading backslash.
  SetLastError(0);
  // The path is otherwise valid and names an existing key, so the missing backslash alone causes
  // the refusal. The current key, its depth and the handle must survive this failure too.
  EXPECT_EQ(key.OpenFullPath(("HKCU\\" + path_).c_str(), 0, kRegistryReadWrite), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(key.handle(), before);
  EXPECT_EQ(key.depth(), 1);

  RegistryKey empty;
  SetLastError(0);
  // A child needs an open parent. Without one the call must fail with an invalid handle instead of
  // falling back to some root.
  EXPECT_EQ(empty.OpenChild("A", 0, kRegistryReadWrite), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, FullPathsNameTheirRoot) {
  RegistryKey key;
  // The short root name is accepted in lower case, while the reported name uses the long form. A
  // caller therefore cannot expect to get back the spelling it passed in.
  ASSERT_EQ(key.OpenFullPath(("\\hkcu\\" + path_ + "\\X").c_str(), 0, kRegistryReadWrite), 2);
  EXPECT_EQ(Bytes(key.name()), UserName() + "\\X\\");
  ASSERT_TRUE(key.WriteString("V", "in user", 0));
  key.Close();
  ASSERT_EQ(key.OpenFullPath(("\\HKLM\\" + path_).c_str(), 0, kRegistryReadWrite), 2);
  EXPECT_EQ(Bytes(key.name()), "HKEY_LOCAL_MACHINE\\" + path_ + "\\");
  key.Close();
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, path_));

  // The part after the last backslash is the value's name and the rest is the key: here V is read
  // from the key X.
  EXPECT_EQ(Bytes(key.ReadByFullPath(("\\HKCU\\" + path_ + "\\X\\V").c_str())), "in user");
  // Neither New nor Deep exists yet; writing by path creates the keys on the way.
  EXPECT_TRUE(key.WriteByFullPath(("\\HKLM\\" + path_ + "\\New\\Deep\\V").c_str(), "machine"));
  EXPECT_EQ(Bytes(key.ReadByFullPath(("\\HKLM\\" + path_ + "\\New\\Deep\\V").c_str())),
            "machine");
  EXPECT_EQ(Bytes(key.ReadByFullPath(("\\HKLM\\" + path_ + "\\Nothing\\V").c_str())), "");
  EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, Sub("Nothing"))) << "reading creates nothing";
  // A bad path and a missing key both read as an empty text, so this result alone does not tell
  // them apart from an empty value.
  EXPECT_EQ(Bytes(key.ReadByFullPath("NoBackslash")), "");
  EXPECT_FALSE(key.WriteByFullPath(("HKLM\\" + path_ + "\\V").c_str(), "x"));
  EXPECT_EQ(key.handle(), nullptr) << "path operations leave no key open";
}

TEST_F(RegistryTest, PathWalkInWriteAndReadMode) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  // The mode decides two things: whether OpenPath creates missing keys, and in which direction
  // Exchange moves the value.
  key.set_write_mode(true);
  // The last part is the name of a value and is not opened as a key, so the current key is One\Two
  // afterwards. Exchange is then given the value's name separately.
  ASSERT_TRUE(key.OpenPath("One\\Two\\Value"));
  EXPECT_EQ(Bytes(key.name()), UserName() + "\\One\\Two\\");
  Variant written(int32_t{77});
  ASSERT_TRUE(key.Exchange("Value", &written));
  // Closes the starting key and whatever the walk opened, so the test need not know how many
  // levels OpenPath has added.
  key.CloseAll();

  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), REGKEY_OPEN_ONLY, kRegistryRead), 1);
  key.set_write_mode(false);
  EXPECT_FALSE(key.OpenPath("\\One\\Two\\Value")) << "the registry has no single root";
  // With a backslash at the end the value part is empty and the walk ends in the same key as
  // above. It starts from the key opened before the refused path, so that failure must have left
  // the key current.
  ASSERT_TRUE(key.OpenPath("One\\Two\\"));
  Variant read;
  ASSERT_TRUE(key.Exchange("Value", &read));
  EXPECT_EQ(read.ToInt(), 77);
  key.CloseAll();
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), REGKEY_OPEN_ONLY, kRegistryRead), 1);
  EXPECT_FALSE(key.OpenPath("One\\Missing\\Value"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("One\\Missing"))) << "read mode never creates";
}

// --- values: every type written here, read here and exported by reg.exe ---

TEST_F(RegistryTest, EveryTypeRoundTripsAndExports) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  // The length is given because the data ends in a zero byte that belongs to it and must not be
  // taken for a terminator.
  const String binary("\x01\x02\xff\x00", 4);
  Vector<String> list;
  list.Append(String("a"));
  list.Append(String("b"));
  // An empty item in the middle is the hard case for a zero-separated list: it shows up only as
  // two neighbouring terminators, which a reader could mistake for the end of the list. The space
  // in the first item checks that items are not split at blanks.
  Vector<String> spaced;
  spaced.Append(String("C:\\Program Files\\x"));
  spaced.Append(String(""));
  spaced.Append(String("y"));
  Vector<String> none;
  DateTime when;
  when.Set(12, 7, 2013, 15, 4, 5);

  ASSERT_TRUE(key.WriteString("Text", "abc", 0));
  ASSERT_TRUE(key.WriteString("Expand", "%TEMP%", REGKEY_EXPAND));
  ASSERT_TRUE(key.WriteString("Binary", binary, REGKEY_BINARY));
  // With both options the binary type is used, so the two bytes are stored as they are, with no
  // conversion to 16-bit text and no terminating zero.
  ASSERT_TRUE(key.WriteString("BinaryWins", "ab", REGKEY_BINARY | REGKEY_EXPAND));
  ASSERT_TRUE(key.WriteDword("Dword", 0x12345678, 0));
  ASSERT_TRUE(key.WriteDword("AllBits", 0xFFFFFFFFu, 0));
  ASSERT_TRUE(key.WriteBool("Flag", true));
  ASSERT_TRUE(key.WriteDouble("Size", 1.25));
  ASSERT_TRUE(key.WriteMultiString("List", list, 0));
  ASSERT_TRUE(key.WriteMultiString("Quoted", list, REGKEY_QUOTE));
  ASSERT_TRUE(key.WriteMultiString("Spaced", spaced, 0));
  // A list without items is stored as a value of zero bytes, not even a final terminator, and the
  // value still exists.
  ASSERT_TRUE(key.WriteMultiString("NoItems", none, 0));
  ASSERT_TRUE(key.WriteValue("VariantInt", Variant(int32_t{-2}), 0));
  // The options of a Variant write reach the writer for its type: this text is stored as an
  // expandable string, just as with WriteString.
  ASSERT_TRUE(key.WriteValue("VariantText", Variant("hello"), REGKEY_EXPAND));
  ASSERT_TRUE(key.WriteValue("VariantFloat", Variant(0.5), 0));
  ASSERT_TRUE(key.WriteValue("VariantDate", Variant(when), 0));
  ASSERT_TRUE(key.WriteRaw("Raw", REG_BINARY, "\x05\x06", 2));

  // Read back in process.
  EXPECT_EQ(Bytes(key.ReadString("Text", "", 0)), "abc");
  EXPECT_EQ(Bytes(key.ReadString("Expand", "", 0)), "%TEMP%") << "not expanded";
  EXPECT_EQ(Bytes(key.ReadString("Binary", "", 0)), Bytes(binary)) << "binary keeps its zero";
  EXPECT_EQ(key.ReadInt("Dword", 0, 0), 0x12345678);
  // The 32 bits are read as a signed integer, so 0xFFFFFFFF becomes -1, and the text form follows
  // the same rule.
  EXPECT_EQ(key.ReadInt("AllBits", 0, 0), -1);
  EXPECT_EQ(Bytes(key.ReadString("AllBits", "", 0)), "-1");
  EXPECT_TRUE(key.ReadBool("Flag", false, 0));
  EXPECT_EQ(key.ReadDouble("Size", 0, 0), 1.25);
  Vector<String> items;
  ASSERT_TRUE(key.ReadMultiString("List", &items, 0));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(Bytes(items.At(0)), "a");
  EXPECT_EQ(Bytes(items.At(1)), "b");
  // Quotes are part of the stored items. They disappear only when the reader asks for it; the same
  // value read without the option gives "b" with its quotes.
  ASSERT_TRUE(key.ReadMultiString("Quoted", &items, REGKEY_UNQUOTE));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(Bytes(items.At(0)), "a");
  ASSERT_TRUE(key.ReadMultiString("Quoted", &items, 0));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(Bytes(items.At(1)), "\"b\"");
  ASSERT_TRUE(key.ReadMultiString("Spaced", &items, 0));
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(Bytes(items.At(0)), "C:\\Program Files\\x");
  EXPECT_EQ(Bytes(items.At(1)), "");
  EXPECT_EQ(Bytes(items.At(2)), "y");
  // The list already holds items at this point, so the count of 0 after the next read shows that
  // reading replaces the content instead of adding to it.
  items.Append(String("stale"));
  ASSERT_TRUE(key.ReadMultiString("NoItems", &items, 0));
  EXPECT_EQ(items.Count(), 0);
  Variant v;
  ASSERT_TRUE(key.ReadValue("VariantInt", &v, 0));
  // A DWORD comes back as an integer Variant, not as text, and -2 survives the way through the
  // unsigned storage as fffffffe.
  EXPECT_TRUE(v.IsInteger());
  EXPECT_EQ(v.ToInt(), -2);
  EXPECT_EQ(Bytes(key.ReadString("VariantText", "", 0)), "hello");
  EXPECT_EQ(Bytes(key.ReadString("VariantFloat", "", 0)), "0.5");
  // Compared with the formatted date rather than with a fixed text, so the test holds for whatever
  // layout Format() produces.
  EXPECT_EQ(Bytes(key.ReadString("VariantDate", "", 0)), Bytes(when.Format()));
  key.Close();

  // The same values as another program sees them.
  const std::string date = Bytes(when.Format());
  // The bytes are 16-bit characters, low byte first. "List" is 61,00 00,00 62,00 00,00 00,00: a,
  // its zero, b, its zero and one more zero that ends the list. In "Spaced" the empty item adds a
  // zero pair between x and y. The number in hex(n) is the registry type: 2 is an expandable text,
  // 7 a list, and plain hex is binary.
  std::vector<std::string> expected = {
      "\"Text\"=\"abc\"",
      // The system stores a terminating zero behind texts itself (see WriteString).
      "\"Expand\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00",
      "\"Binary\"=hex:01,02,ff,00",
      "\"BinaryWins\"=hex:61,62",
      "\"Dword\"=dword:12345678",
      "\"AllBits\"=dword:ffffffff",
      "\"Flag\"=dword:00000001",
      "\"Size\"=\"1.25\"",
      "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00",
      "\"Quoted\"=hex(7):22,00,61,00,22,00,00,00,22,00,62,00,22,00,00,00,00,00",
      "\"Spaced\"=hex(7):43,00,3a,00,5c,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,20,00,46,"
      "00,69,00,6c,00,65,00,73,00,5c,00,78,00,00,00,00,00,79,00,00,00,00,00",
      "\"NoItems\"=hex(7):",
      "\"VariantInt\"=dword:fffffffe",
      "\"VariantText\"=hex(2):68,00,65,00,6c,00,6c,00,6f,00,00,00",
      "\"VariantFloat\"=\"0.5\"",
      "\"VariantDate\"=\"" + date + "\"",
      "\"Raw\"=hex:05,06",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ExportValueLines(UserName()), expected);
}

TEST_F(RegistryTest, ValuesMadeByOtherProgramsRead) {
  // reg.exe writes texts with their terminating zero; import stores the bytes given (8-bit bytes
  // in this older file format, stored by the system as 16-bit text).
  const std::string file = TempFile("vantorell_registry_import.reg");
  // Covers forms that WriteString and WriteDword are not asked to produce here: two terminating
  // zeros, a DWORD with only three bytes, a 64-bit number, a value with no type, and a list that
  // lacks its final extra zero.
  const std::string reg_file =
      "REGEDIT4\r\n\r\n[" + UserName() +
      "]\r\n"
      "\"Zeroed\"=hex(1):61,62,63,00\r\n"
      "\"TwoZeros\"=hex(1):61,62,63,00,00\r\n"
      "\"Short\"=hex(4):01,02,03\r\n"
      "\"Quad\"=hex(b):05,00,00,00,00,00,00,00\r\n"
      "\"Empty\"=hex(1):\r\n"
      "\"NoType\"=hex(0):01\r\n"
      "\"ExternalList\"=hex(7):61,00,62,00\r\n";
  // Binary mode, because the text already has \r\n and text mode would turn each \n into another
  // \r\n.
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(reg_file.data(), 1, reg_file.size(), f);
  fclose(f);
  ASSERT_EQ(RunSystemTool("import \"" + file + "\""), 0);
  DeleteFileA(file.c_str());
  ASSERT_EQ(RunSystemTool("add \"" + UserName() + "\" /v Added /t REG_SZ /d abc /f"), 0);
  // The C++ literal passes \0 as two characters, which reg.exe takes as the separator between
  // items: x and yz.
  ASSERT_EQ(RunSystemTool("add \"" + UserName() + "\" /v AddedList /t REG_MULTI_SZ /d x\\0yz /f"),
            0);
  ASSERT_EQ(RunSystemTool("add \"" + UserName() + "\" /v AddedDword /t REG_DWORD /d 42 /f"), 0);
  // A text stored without its terminating zero: the system adds one to 16-bit data too when the
  // character after it is zero, so the byte count alone must exclude it.
  {
    HKEY raw;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE, &raw), 0);
    // Six bytes are the three characters of "abc". The X behind them is not stored, but since it
    // is not zero it keeps the system from adding a terminator, so this value really ends without
    // one.
    ASSERT_EQ(RegSetValueExW(raw, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abcX"), 6),
              0);
    RegCloseKey(raw);
  }
  // Confirms the starting point of the cases below: 6 stored bytes without a terminator and 8 with
  // one. The s suffix keeps the zero bytes inside the expected texts.
  EXPECT_EQ(RawWideValue(HKEY_CURRENT_USER, path_, L"Bare"), "a\0b\0c\0"s);
  EXPECT_EQ(RawWideValue(HKEY_CURRENT_USER, path_, L"Added"), "a\0b\0c\0\0\0"s);

  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), REGKEY_OPEN_ONLY, kRegistryRead), 1);
  // Reading removes at most one terminator. "TwoZeros" is "abc" with two zeros and reads as "abc"
  // with one. REGKEY_KEEP_ZERO keeps what is stored but invents nothing, so "Bare" has no zero
  // even then. REGKEY_WIDE returns the 16-bit bytes, where the terminator is two bytes, and has no
  // effect on a number.
  struct Case {
    const char* name;
    unsigned options;
    std::string text;
  } cases[] = {
      {"Bare", 0, "abc"},
      {"Zeroed", 0, "abc"},
      {"Added", 0, "abc"},
      {"TwoZeros", 0, "abc\0"s},  // one zero only
      {"Zeroed", REGKEY_KEEP_ZERO, "abc\0"s},
      {"Bare", REGKEY_WIDE, "a\0b\0c\0"s},
      {"Zeroed", REGKEY_WIDE, "a\0b\0c\0"s},
      {"Zeroed", REGKEY_WIDE | REGKEY_KEEP_ZERO, "a\0b\0c\0\0\0"s},
      {"Bare", REGKEY_WIDE | REGKEY_KEEP_ZERO, "a\0b\0c\0"s},
      {"Empty", 0, ""},
      {"AddedDword", 0, "42"},
      {"AddedDword", REGKEY_WIDE, "42"},
  };
  for (const Case& c : cases) {
    Variant value;
    ASSERT_TRUE(key.ReadValue(c.name, &value, c.options)) << c.name << " " << c.options;
    EXPECT_EQ(Bytes(value.ToText()), c.text) << c.name << " " << c.options;
  }
  for (const char* unreadable : {"Short", "Quad", "NoType"}) {
    // The 5 serves as a marker: a failed read that cleared or partly filled the Variant would
    // change it.
    Variant value(int32_t{5});
    EXPECT_FALSE(key.ReadValue(unreadable, &value, 0)) << unreadable;
    EXPECT_EQ(value.ToInt(), 5) << "a failed read leaves the value alone";
    EXPECT_EQ(key.ReadInt(unreadable, -9, 0), -9);
  }
  Vector<String> items;
  // The stored list is a, zero, b, zero, without the extra zero at the end. The last item must
  // still be found.
  ASSERT_TRUE(key.ReadMultiString("ExternalList", &items, 0));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(Bytes(items.At(1)), "b");
  ASSERT_TRUE(key.ReadMultiString("AddedList", &items, 0));
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(Bytes(items.At(0)), "x");
  EXPECT_EQ(Bytes(items.At(1)), "yz");
  ASSERT_TRUE(key.ReadMultiString("Added", &items, 0)) << "any text value is a list";
  ASSERT_EQ(items.Count(), 1);
  // The list held one item from the read before. Here a failure leaves it empty, unlike ReadValue,
  // which keeps the caller's value when it fails.
  EXPECT_FALSE(key.ReadMultiString("AddedDword", &items, 0));
  EXPECT_EQ(items.Count(), 0);
  EXPECT_FALSE(key.ReadMultiString("Missing", &items, 0));
}

TEST_F(RegistryTest, TextsAreWrittenWithoutTheirZero) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  // "abc" goes to the system as 3 bytes; the zero behind it in the String makes the system add
  // one terminating zero, which reading removes again.
  ASSERT_TRUE(key.WriteString("Text", "abc", 0));
  // Three characters and one terminator, two bytes each, make 8 bytes, although the length handed
  // over was only 3.
  EXPECT_EQ(RawWideValue(HKEY_CURRENT_USER, path_, L"Text"), "a\0b\0c\0\0\0"s);
  Variant value;
  ASSERT_TRUE(key.ReadValue("Text", &value, 0));
  EXPECT_EQ(Bytes(value.Text()), "abc");
  // A text holding zero bytes is stored whole.
  ASSERT_TRUE(key.WriteString("Inner", String("a\0b", 3), 0));
  EXPECT_EQ(Bytes(key.ReadString("Inner", "", 0)), "a\0b"s);
  // The count of 2 ends the text within "abcdef". The next byte is a c and not zero, so nothing is
  // added and nothing beyond the count is stored.
  ASSERT_TRUE(key.WriteRaw("Counted", REG_SZ, "abcdef", 2));
  EXPECT_EQ(Bytes(key.ReadString("Counted", "", 0)), "ab");
}

TEST_F(RegistryTest, LargeValues) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  const std::string long_text(1000, 'x');  // more than the first query's 32 bytes
  ASSERT_TRUE(key.WriteString("Long", long_text.c_str(), 0));
  EXPECT_EQ(Bytes(key.ReadString("Long", "", 0)), long_text);

  // 1048576 bytes is the largest value that ReadValue accepts. One byte more is refused, as the
  // next steps show. The limit applies to reading only: both larger values are written without
  // complaint.
  std::string limit(1048576, '\x7f');
  ASSERT_TRUE(key.WriteRaw("AtLimit", REG_BINARY, limit.data(), static_cast<int>(limit.size())));
  Variant value;
  ASSERT_TRUE(key.ReadValue("AtLimit", &value, 0));
  EXPECT_EQ(value.Text().Length(), 1048576);
  limit.push_back('\x7f');
  ASSERT_TRUE(key.WriteRaw("Over", REG_BINARY, limit.data(), static_cast<int>(limit.size())));
  EXPECT_FALSE(key.ReadValue("Over", &value, 0));
  const std::string two_mb(2 * 1024 * 1024, 'y');
  ASSERT_TRUE(key.WriteRaw("TwoMB", REG_BINARY, two_mb.data(), static_cast<int>(two_mb.size())));
  EXPECT_FALSE(key.ReadValue("TwoMB", &value, 0));
  // A value that is too large looks like a missing one to the typed readers, which return the
  // default.
  EXPECT_EQ(Bytes(key.ReadString("TwoMB", "default", 0)), "default");
}

TEST_F(RegistryTest, TypedReadersConvert) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  // The texts are chosen for their conversions. "12abc" gives its leading number 12, and 2.75 as
  // an integer is cut to 2, not rounded. " No " is false despite its blanks and capital letter.
  // "yes" is true although its number is 0, so ReadBool does not simply test the integer.
  ASSERT_TRUE(key.WriteString("Number", "12abc", 0));
  ASSERT_TRUE(key.WriteString("Decimal", "2.75", 0));
  ASSERT_TRUE(key.WriteString("No", " No ", 0));
  ASSERT_TRUE(key.WriteString("Word", "yes", 0));
  ASSERT_TRUE(key.WriteDword("Zero", 0, 0));
  ASSERT_TRUE(key.WriteDword("Seven", 7, 0));
  struct Case {
    const char* name;
    int integer;
    bool flag;
    double number;
    const char* text;
  } cases[] = {
      {"Number", 12, true, 12.0, "12abc"},
      {"Decimal", 2, true, 2.75, "2.75"},
      {"No", 0, false, 0.0, " No "},
      {"Word", 0, true, 0.0, "yes"},
      {"Zero", 0, false, 0.0, "0"},
      {"Seven", 7, true, 7.0, "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key.ReadInt(c.name, -1, 0), c.integer) << c.name;
    // The default is the opposite of the expected result, so a reader that fell back to it would
    // be noticed. The other readers get defaults that appear nowhere in the table, for the same
    // reason.
    EXPECT_EQ(key.ReadBool(c.name, !c.flag, 0), c.flag) << c.name;
    EXPECT_EQ(key.ReadDouble(c.name, -1.0, 0), c.number) << c.name;
    EXPECT_EQ(Bytes(key.ReadString(c.name, "d", 0)), c.text) << c.name;
  }
  SetLastError(0);
  EXPECT_EQ(key.ReadInt("Missing", -1, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(key.ReadBool("Missing", true, 0));
  EXPECT_EQ(key.ReadDouble("Missing", 4.5, 0), 4.5);
  EXPECT_EQ(Bytes(key.ReadString("Missing", "fallback", 0)), "fallback");
  EXPECT_TRUE(key.ValueExists("Seven"));
  EXPECT_FALSE(key.ValueExists("Missing"));

  RegistryKey closed;
  Variant value;
  SetLastError(0);
  // REGKEY_REQUIRED ends the process when a value is missing from an open key. With no key open
  // the read just fails, and the error code tells why.
  EXPECT_FALSE(closed.ReadValue("Seven", &value, REGKEY_REQUIRED)) << "no key: no fatal error";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(closed.ValueExists("Seven"));
  EXPECT_FALSE(closed.WriteString("X", "y", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, WritesThatDeleteEmptyValues) {
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  // Text: true only when a value was there to delete.
  EXPECT_FALSE(key.WriteString("Missing", "", REGKEY_DELETE_EMPTY));
  ASSERT_TRUE(key.WriteString("Text", "x", 0));
  // For text the result reports an actual deletion, so the same call gave false above for a value
  // that did not exist. A caller cannot treat false as an error without looking further.
  EXPECT_TRUE(key.WriteString("Text", "", REGKEY_DELETE_EMPTY));
  EXPECT_FALSE(key.ValueExists("Text"));
  // Without the option an empty text is written.
  ASSERT_TRUE(key.WriteString("Blank", "", 0));
  EXPECT_TRUE(key.ValueExists("Blank"));

  // Integer: true whether or not the value existed.
  EXPECT_TRUE(key.WriteDword("Missing", 0, REGKEY_DELETE_EMPTY));
  ASSERT_TRUE(key.WriteDword("Number", 3, 0));
  EXPECT_TRUE(key.WriteDword("Number", 0, REGKEY_DELETE_EMPTY));
  EXPECT_FALSE(key.ValueExists("Number"));
  // Without the option zero is an ordinary number and is stored. The default of -1 in the next
  // line tells a stored 0 from a missing value.
  ASSERT_TRUE(key.WriteDword("Number", 0, 0));
  EXPECT_EQ(key.ReadInt("Number", -1, 0), 0);

  // Variants: the empty Variant always deletes; zero and empty text only with the option.
  ASSERT_TRUE(key.WriteValue("A", Variant(int32_t{0}), 0));
  EXPECT_EQ(key.ReadInt("A", -1, 0), 0);
  // An empty Variant stands for no value at all, so it deletes even without REGKEY_DELETE_EMPTY,
  // while the integer 0 was stored above under the same options.
  EXPECT_TRUE(key.WriteValue("A", Variant(), 0));
  EXPECT_FALSE(key.ValueExists("A"));
  EXPECT_TRUE(key.WriteValue("A", Variant(), 0)) << "already gone";
  ASSERT_TRUE(key.WriteValue("B", Variant("t"), 0));
  EXPECT_TRUE(key.WriteValue("B", Variant(""), REGKEY_DELETE_EMPTY));
  EXPECT_FALSE(key.ValueExists("B"));
  ASSERT_TRUE(key.WriteValue("C", Variant(int32_t{1}), 0));
  EXPECT_TRUE(key.WriteValue("C", Variant(int32_t{0}), REGKEY_DELETE_EMPTY));
  EXPECT_FALSE(key.ValueExists("C"));
  // The option covers an integer zero and an empty text. A double is stored as text, and 0.0
  // becomes "0", which is not empty.
  EXPECT_TRUE(key.WriteValue("D", Variant(0.0), REGKEY_DELETE_EMPTY));
  EXPECT_EQ(Bytes(key.ReadString("D", "", 0)), "0") << "a floating zero is no empty value";
}

// --- deleting ---

TEST_F(RegistryTest, DeletingValues) {
  // Four values for the different ways to delete: V1 through the open key, V2 by root and key
  // path, V3 and V4 by a single path that includes the root.
  SetRaw(HKEY_CURRENT_USER, Sub("K"), "V1", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("K"), "V2", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("K"), "V3", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("K"), "V4", REG_SZ, "x", 2);

  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Sub("K").c_str(), 0, kRegistryReadWriteDelete), 1);
  // DeleteValue returns 1 when it removed the value and 2 when there was nothing to remove. The
  // call without an open key gives 2 as well and differs only in the error code.
  EXPECT_EQ(key.DeleteValue("V1"), 1);
  EXPECT_EQ(key.DeleteValue("V1"), 2);
  key.Close();
  SetLastError(0);
  EXPECT_EQ(key.DeleteValue("V2"), 2) << "no key open";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(key.DeleteValueAt(HKEY_CURRENT_USER, Sub("K").c_str(), "V2"), 1);
  EXPECT_EQ(key.DeleteValueAt(HKEY_CURRENT_USER, Sub("Missing").c_str(), "V2"), 2);
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("Missing")));

  // The order matters: the third case repeats V4 after the second has deleted it. Here the leading
  // backslash is optional, unlike in OpenFullPath, and short, long and lower-case root names are
  // accepted. Result 5 means that the path does not begin with a known root; HKCUX shows that
  // matching the first letters is not enough.
  struct Case {
    std::string path;
    int result;
  } cases[] = {
      {"HKCU\\" + Sub("K") + "\\V3", 1},
      {"\\HKEY_CURRENT_USER\\" + Sub("K") + "\\V4", 1},
      {"hkcu\\" + Sub("K") + "\\V4", 2},
      {"HKCU\\" + Sub("Missing") + "\\V", 2},
      {"HKCUX\\" + Sub("K") + "\\V", 5},
      {"Software\\X\\V", 5},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(key.DeleteValueByRootPath(c.path.c_str()), c.result) << c.path;
    if (c.result == 5) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    }
  }
  // The empty result means that K still exists and holds no values. If K itself had been deleted,
  // the export would have failed and reported it.
  EXPECT_EQ(ExportValueLines(UserName() + "\\K"), std::vector<std::string>());
  EXPECT_EQ(key.handle(), nullptr);
}

TEST_F(RegistryTest, DeletingKeysWithTheirSubtrees) {
  SetRaw(HKEY_CURRENT_USER, Sub("Tree\\A\\B\\C"), "V", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("Tree\\A\\D"), "V", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("Tree\\A"), "V", REG_SZ, "x", 2);
  SetRaw(HKEY_CURRENT_USER, Sub("Tree\\Full"), "V", REG_SZ, "x", 2);
  MakeKey(HKEY_CURRENT_USER, Sub("Tree\\Empty"));
  MakeKey(HKEY_CURRENT_USER, Sub("Tree\\Parent\\Child"));

  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, Sub("Tree").c_str(), 0, kRegistryReadWriteDelete), 1);
  // Result 4 means that the key was not empty and was left as it was. A value or a subkey is
  // enough for that. The count further down confirms that both keys survived.
  EXPECT_EQ(key.DeleteKey("Full", REGKEY_ONLY_IF_EMPTY), 4) << "it holds a value";
  EXPECT_EQ(key.DeleteKey("Parent", REGKEY_ONLY_IF_EMPTY), 4) << "it holds a subkey";
  EXPECT_EQ(key.DeleteKey("Empty", REGKEY_ONLY_IF_EMPTY), 1);
  EXPECT_EQ(key.DeleteKey("Missing", REGKEY_ONLY_IF_EMPTY), 2);
  // Removes A with its branches B\C and D and the values in them. Registry keys with subkeys
  // cannot be removed by a plain key deletion, which is why a walk through the tree is needed.
  EXPECT_EQ(key.DeleteKey("A", 0), 1);
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("Tree\\A")));
  EXPECT_EQ(key.DeleteKey("A", 0), 2);
  EXPECT_EQ(key.DeleteKey("", 0), 2) << "no name never means the current key";
  EXPECT_EQ(key.DeleteKey(nullptr, 0), 2);
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub("Tree")));
  EXPECT_EQ(key.SubkeyCount(), 2);  // Full and Parent
  EXPECT_EQ(key.depth(), 1) << "the subtree walk closed what it opened";
  // Removes Full and Parent with everything below but keeps the current key, whose count is then
  // 0. A second call finds nothing and returns 2.
  EXPECT_EQ(key.DeleteSubkeys(0), 1);
  EXPECT_EQ(key.SubkeyCount(), 0);
  EXPECT_EQ(key.DeleteSubkeys(0), 2);
  key.Close();
  EXPECT_EQ(key.DeleteKey("Tree", 0), 2) << "no key open";

  SetRaw(HKEY_CURRENT_USER, Sub("P\\Q\\R"), "V", REG_SZ, "x", 2);
  // The path is split at its last backslash into parent and name. Without one there is no parent,
  // so the call gives up with 2 instead of deleting directly below the root.
  EXPECT_EQ(key.DeleteKeyByPath(HKEY_CURRENT_USER, "NoBackslash", 0), 2);
  EXPECT_EQ(key.DeleteKeyAt(HKEY_CURRENT_USER, Sub("Missing").c_str(), "Q", 0), 2);
  EXPECT_EQ(key.DeleteKeyByPath(HKEY_CURRENT_USER, Sub("P\\Q").c_str(), 0), 1);
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("P\\Q")));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub("P")));
  EXPECT_EQ(key.handle(), nullptr);
}

TEST_F(RegistryTest, SoftwareKeyTreeGoesWithEmptyParents) {
  // A maker key of its own directly below Software, with two products.
  const std::string maker = "VantorellMaker" + CurrentTestName();
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RemoveTree(root, "Software\\" + maker);
    SetRaw(root, "Software\\" + maker + "\\Product\\Settings\\Deep", "V", REG_SZ, "x", 2);
    SetRaw(root, "Software\\" + maker + "\\Product", "V", REG_SZ, "x", 2);
    SetRaw(root, "Software\\" + maker + "\\Other", "V", REG_SZ, "x", 2);
  }
  RegistryKey key;
  // The flag selects the root: false is HKEY_LOCAL_MACHINE, true is HKEY_CURRENT_USER. The path is
  // relative to Software.
  EXPECT_EQ(key.DeleteSoftwareKeyTree(false, (maker + "\\Product").c_str()), 1);
  EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\" + maker + "\\Product"));
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\" + maker + "\\Other"))
      << "the maker key is not empty and stays";
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\" + maker + "\\Product"))
      << "the per-user tree is another tree";

  // The backslash at the end is tolerated. Deleting Other leaves the maker key without content, so
  // it is removed in the same call.
  EXPECT_EQ(key.DeleteSoftwareKeyTree(false, (maker + "\\Other\\").c_str()), 1);
  EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\" + maker))
      << "the maker key went once empty";
  EXPECT_EQ(key.DeleteSoftwareKeyTree(false, (maker + "\\Other").c_str()), 2);

  EXPECT_EQ(key.DeleteSoftwareKeyTree(true, (maker + "\\Product").c_str()), 1);
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\" + maker + "\\Other"));
  // A name with one part deletes the maker key itself, along with Other, which is still in it.
  EXPECT_EQ(key.DeleteSoftwareKeyTree(true, maker.c_str()), 1);
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, "Software\\" + maker));

  // An empty path would address Software itself. It has to end with 2 and delete nothing, which
  // the two checks after the loop confirm with keys that exist in a Wine prefix.
  for (const char* nothing : {"", "\\"}) {
    EXPECT_EQ(key.DeleteSoftwareKeyTree(false, nothing), 2);
    EXPECT_EQ(key.DeleteSoftwareKeyTree(true, nothing), 2);
  }
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft"));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, "Software\\Wine"));
}

// --- enumeration and path operations ---

void CollectInto(const String& name, void* context) {
  // The context must point to a vector of std::string. The name is copied, so the result does not
  // depend on how long the caller keeps its String.
  static_cast<std::vector<std::string>*>(context)->push_back(Bytes(name));
}

TEST_F(RegistryTest, EnumerationAndEmptiness) {
  // 255 characters is the longest name the registry allows for a key, which tests the room for
  // names in enumeration and in deletion.
  const std::string long_name(255, 'L');
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 2);
  EXPECT_TRUE(key.IsEmpty());
  EXPECT_EQ(key.SubkeyCount(), 0);
  ASSERT_TRUE(key.WriteDword("V", 1, 0));
  EXPECT_FALSE(key.IsEmpty()) << "a value alone makes the key not empty";
  // Each child is created by opening it and closed at once, so the next one is made below the same
  // parent and not inside its sibling.
  for (const std::string& name : {std::string("b"), std::string("a"), long_name}) {
    ASSERT_EQ(key.OpenChild(name.c_str(), 0, kRegistryReadWrite), 2);
    key.Close();
  }
  std::vector<std::string> names;
  // A code other than zero is set first, so that the 0 found afterwards must come from the
  // enumeration. A caller can thus tell a complete run from one that broke off.
  SetLastError(123);
  EXPECT_EQ(key.EnumerateSubkeys(&CollectInto, &names), 3);
  EXPECT_EQ(GetLastError(), 0u) << "the enumeration ran to its end";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{long_name, "a", "b"}));
  EXPECT_EQ(key.SubkeyCount(), 3);
  EXPECT_EQ(key.DeleteSubkeys(0), 1) << "names of 255 characters are deleted too";
  ASSERT_EQ(key.DeleteValue("V"), 1);
  EXPECT_TRUE(key.IsEmpty());
  key.Close();
  EXPECT_TRUE(key.IsEmpty()) << "no key counts as empty";
  // Without a key the count is -1, not 0, although IsEmpty() is true in that state. Only the count
  // tells "no key" from "no subkeys".
  EXPECT_EQ(key.SubkeyCount(), -1);
}

TEST_F(RegistryTest, PathOperationsOpenAndCloseTheirOwnKey) {
  SetRaw(HKEY_CURRENT_USER, Sub("K"), "Name", REG_SZ, "value", 6);
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path_.c_str(), 0, kRegistryReadWrite), 1);
  const HKEY current = key.handle();

  EXPECT_TRUE(key.KeyExists(HKEY_CURRENT_USER, Sub("K").c_str(), 0));
  EXPECT_TRUE(key.KeyExists(HKEY_CURRENT_USER, Sub("K").c_str(), REGKEY_EXISTS_READ));
  EXPECT_FALSE(key.KeyExists(HKEY_CURRENT_USER, Sub("Missing").c_str(), 0));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("Missing")));
  EXPECT_FALSE(key.KeyExists(HKEY_CURRENT_USER, "", 0));

  String text = "unchanged";
  EXPECT_TRUE(key.ReadStringAt(HKEY_CURRENT_USER, Sub("K").c_str(), "Name", &text, 0));
  EXPECT_EQ(Bytes(text), "value");
  // The result reports whether the key could be opened, not whether the value was there. A missing
  // value therefore returns true and sets the text to empty, while a key that cannot be opened
  // leaves the text untouched.
  EXPECT_TRUE(key.ReadStringAt(HKEY_CURRENT_USER, Sub("K").c_str(), "Nothing", &text, 0));
  EXPECT_EQ(Bytes(text), "");
  text = "unchanged";
  EXPECT_FALSE(key.ReadStringAt(HKEY_CURRENT_USER, Sub("Absent").c_str(), "Name", &text,
                                REGKEY_OPEN_ONLY));
  EXPECT_EQ(Bytes(text), "unchanged");
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Sub("Absent")));
  EXPECT_TRUE(key.ReadStringAt(HKEY_CURRENT_USER, Sub("Made").c_str(), "Name", &text, 0));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Sub("Made"))) << "without open-only the key is made";

  EXPECT_EQ(Bytes(key.ReadStringByPath(HKEY_CURRENT_USER, (Sub("K") + "\\Name").c_str(), "d", 0)),
            "value");
  EXPECT_EQ(
      Bytes(key.ReadStringByPath(HKEY_CURRENT_USER, (Sub("K") + "\\Nothing").c_str(), "d", 0)),
      "") << "a missing value reads as read, not as the default";
  EXPECT_EQ(Bytes(key.ReadStringByPath(HKEY_CURRENT_USER, (Sub("Gone") + "\\Name").c_str(), "d",
                                       REGKEY_OPEN_ONLY)),
            "d");
  // There is no backslash to separate the key from the value's name, so the default is returned.
  EXPECT_EQ(Bytes(key.ReadStringByPath(HKEY_CURRENT_USER, "NoSplit", "d", 0)), "d");

  // After all these calls, failed ones included, the object must be as before: same handle, same
  // depth, same name.
  EXPECT_EQ(key.handle(), current);
  EXPECT_EQ(key.depth(), 1);
  EXPECT_EQ(Bytes(key.name()), UserName() + "\\");
}

// --- failures that the user sees ---

TEST_F(RegistryTest, RequiredValueEndsTheProcess) {
  SetRaw(HKEY_CURRENT_USER, path_, "Present", REG_SZ, "x", 2);
  auto read_required = [this](const char* name) {
    // EXPECT_EXIT runs the lambda in a child process and compares what that process writes to
    // stderr. The handler therefore prints the message there, and the parent's handler is not
    // replaced.
    SetFatalHandler([](const char* message) { fprintf(stderr, "%s\n", message); });
    RegistryKey key;
    // Returning makes EXPECT_EXIT fail, since it demands that the statement ends the process. A
    // failed open can thus not pass for the expected exit.
    if (key.Open(HKEY_CURRENT_USER, path_.c_str(), REGKEY_OPEN_ONLY, kRegistryRead) != 1) return;
    key.ReadString(name, "", REGKEY_REQUIRED);
    // Reached only if the read came back. The text and the exit code 0 separate this case from the
    // fatal end with code 1.
    fprintf(stderr, "survived\n");
    exit(0);
  };
  EXPECT_EXIT(read_required("Present"), ::testing::ExitedWithCode(0), "survived");
  EXPECT_EXIT(read_required("Missing"), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr(
                  "The following registry key is required by " + std::string(ApplicationName()) +
                  ", but is invalid or does not exist:\n\n" + UserName() +
                  "\\Missing\n\nIf you have tried moving this program to a different computer "
                  "by copying files, this will not work.  This program must be reinstalled."));
}

// Filled by the watcher thread and read by the test. It has no lock; the test reads it only after
// waiting for the thread.
struct BoxSeen {
  std::string caption;
  std::string text;
  bool found = false;
};

// Waits for the "Registry Error" box of this process, records it and presses its OK button.
DWORD WINAPI CloseRegistryErrorBox(void* context) {
  BoxSeen* seen = static_cast<BoxSeen*>(context);
  // At most 500 rounds of 20 ms, about 10 seconds. The test waits up to 15 seconds for the thread,
  // longer than this loop sleeps in total, so the thread should be done before the record goes out
  // of scope.
  for (int i = 0; i < 500 && !seen->found; ++i) {
    HWND box = FindWindowA("#32770", "Registry Error");
    if (box) {
      char text[512] = {};
      GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
      seen->caption = "Registry Error";
      seen->text = text;
      seen->found = true;
      // Posted, not sent, so this thread does not wait until the other one has dealt with the
      // message.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      break;
    }
    Sleep(20);
  }
  return 0;
}

std::string SystemText(DWORD error) {
  // Zeroed, so an error number without a system text yields an empty string. The test checks
  // separately that the text is not empty, because two empty texts would also be equal.
  char buffer[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 buffer, sizeof(buffer), nullptr);
  return buffer;
}

TEST_F(RegistryTest, RegistryErrorBoxOnlyWhenAskedFor) {
  BoxSeen seen;
  // Has to run before Open is called: the box holds up that call until its OK button is pressed,
  // and the test's own thread could not do it.
  HANDLE watcher = CreateThread(nullptr, 0, &CloseRegistryErrorBox, &seen, 0, nullptr);
  ASSERT_NE(watcher, nullptr);
  RegistryKey key;
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Sub("Missing").c_str(),
                     REGKEY_OPEN_ONLY | REGKEY_SHOW_ERROR, kRegistryRead),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "kept across the box";
  WaitForSingleObject(watcher, 15000);
  CloseHandle(watcher);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, SystemText(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(seen.text.empty());

  // Without the option nothing is shown: the call returns at once.
  EXPECT_FALSE(RegistryKey::ShowRegistryError(0));
  // No watcher is left at this point, so a box shown by mistake would block the test here.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, Sub("Missing").c_str(), REGKEY_OPEN_ONLY, kRegistryRead),
            0);
  EXPECT_EQ(FindWindowA("#32770", "Registry Error"), nullptr);
}

// --- security of created keys ---

TEST(RegistryOpenDescriptor, EveryoneMayChangeButNotDeleteOrReown) {
  using ConvertFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD, SECURITY_INFORMATION, LPSTR*,
                                  PULONG);
  // Found by name at run time, which avoids the need to declare and link the function.
  // GetModuleHandleA does not load anything, so advapi32.dll must already be in the process.
  auto convert = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(
      GetModuleHandleA("advapi32.dll"), "ConvertSecurityDescriptorToStringSecurityDescriptorA")));
  ASSERT_NE(convert, nullptr);

  OpenDescriptor descriptor;
  // An arbitrary code that must still be there afterwards: Build() may not disturb the caller's
  // error code.
  SetLastError(1234);
  ASSERT_TRUE(descriptor.Build());
  EXPECT_EQ(GetLastError(), 1234u);
  // 12 is the size of SECURITY_ATTRIBUTES in a 32-bit program: a 4-byte length, a 4-byte pointer
  // and a 4-byte flag. In a 64-bit build the pointer and padding make it 24.
  EXPECT_EQ(descriptor.attributes()->nLength, 12u);
  EXPECT_FALSE(descriptor.attributes()->bInheritHandle);
  // The attributes refer to the descriptor held by the same object, so the object has to live as
  // long as the attributes are in use.
  EXPECT_EQ(descriptor.attributes()->lpSecurityDescriptor, descriptor.descriptor());
  EXPECT_TRUE(IsValidSecurityDescriptor(descriptor.descriptor()));

  char* sddl = nullptr;
  // The system allocates the text, and it must be released with LocalFree.
  ASSERT_TRUE(convert(descriptor.descriptor(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                      nullptr));
  // Everyone: query, set, create subkey, enumerate, notify, read control (KEY_READ|KEY_WRITE).
  // Administrators and SYSTEM: full control (KA). All inherited by subkeys (CI).
  EXPECT_STREQ(sddl, "D:(A;CI;CCDCLCSWRPRC;;;WD)(A;CI;KA;;;BA)(A;CI;KA;;;SY)");
  LocalFree(sddl);

  BOOL present = FALSE;
  BOOL defaulted = TRUE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.descriptor(), &present, &acl, &defaulted));
  // Without an access list a descriptor grants everyone everything, so its presence is checked
  // before its content.
  ASSERT_TRUE(present);
  ASSERT_EQ(acl->AceCount, 3);
  ACCESS_ALLOWED_ACE* everyone = nullptr;
  // Entry 0 is the one for Everyone, in the same order as in the text form above.
  ASSERT_TRUE(GetAce(acl, 0, reinterpret_cast<void**>(&everyone)));
  EXPECT_EQ(everyone->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // The rights add up to 0x2001F, which is KEY_READ (0x20019) combined with KEY_WRITE (0x20006).
  // DELETE, WRITE_DAC and WRITE_OWNER are higher bits outside that mask. The check on the bits
  // repeats the text comparison in a form that names the rights that matter.
  const DWORD mask = everyone->Mask;
  EXPECT_EQ(mask & (DELETE | WRITE_DAC | WRITE_OWNER), 0u);
  EXPECT_EQ(mask & (KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY),
            static_cast<DWORD>(KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY));
}

TEST_F(RegistryTest, KeysAreCreatedWithOrWithoutTheOpenDescriptor) {
  // Wine ignores a descriptor given at creation, so only the creation itself shows here; the
  // descriptor is checked above.
  RegistryKey key;
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("Open").c_str(), REGKEY_OPEN_DESCRIPTOR,
                     kRegistryReadWrite),
            2);
  EXPECT_TRUE(key.WriteDword("V", 1, 0));
  key.Close();
  // Uses both options together to show that they can be combined. Each of the three opens has its
  // own subkey, so all of them must report 2 for a newly created key.
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("Default").c_str(),
                     REGKEY_OPEN_DESCRIPTOR | REGKEY_DEFAULT_SECURITY, kRegistryReadWrite),
            2);
  key.Close();
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, Sub("Plain").c_str(), 0, kRegistryReadWrite), 2);
  key.Close();
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, Sub("Open")));
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, Sub("Default")));
  EXPECT_TRUE(RawKeyExists(HKEY_LOCAL_MACHINE, Sub("Plain")));
}

}  // namespace
}  // namespace core
