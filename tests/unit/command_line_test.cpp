/*
 * Runs command lines through the parser in layers. NextAtom cuts one atom off the front of a text,
 * ParseCommandLine turns atoms into options or an error message, ChooseRoute decides from the
 * options what the program does, and ReadCommandLine joins these steps and ends the process with
 * the usage text when one fails. Tables of cases drive the first two as parameterised tests. The
 * failing runs of ReadCommandLine are death tests, because the fatal path does not return.
 */
#include "engine/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "unit/fatal_line.h"

namespace engine {
namespace {

// Copies by length, so a zero byte inside the result shows up as a difference instead of cutting
// the text short.
std::string Str(const core::String& s) { return std::string(s.Text(), s.Length()); }

// --- NextAtom ---

struct AtomCase {
  const char* source;
  const char* atom;
  const char* rest;  // what stays in the source
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AtomCase. Without it a failing case would be printed as raw bytes of the struct.
void PrintTo(const AtomCase& c, std::ostream* os) { *os << "source: " << c.source; }

class NextAtomTest : public ::testing::TestWithParam<AtomCase> {};

TEST_P(NextAtomTest, CutsOneAtom) {
  const AtomCase& c = GetParam();
  core::String source(c.source);
  // NextAtom removes the atom from the source it is given, so the source can be compared with the
  // expected rest only after this call.
  core::String atom = NextAtom(&source);
  EXPECT_EQ(Str(atom), c.atom) << "source: " << c.source;
  EXPECT_EQ(Str(source), c.rest) << "source: " << c.source;
}

// Inside a quoted stretch a doubled quote gives one quote and the stretch goes on. Three quotes in
// a row therefore come back as three: the first opens the stretch, the next two give one quote,
// and the end of the source adds the closing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextAtomTest,
    ::testing::Values(
        AtomCase{"", "", ""},
        AtomCase{" \t\r\n ", "", ""},
        AtomCase{"  /a /b", "/a", "/b"},
        // Only the one break byte ends the atom; the following blanks stay for the next call.
        AtomCase{"/a   /b", "/a", "  /b"},
        AtomCase{"/a\t/b", "/a", "/b"},
        AtomCase{"/a\r\n/b", "/a", "\n/b"},
        AtomCase{"/a\n/b", "/a", "/b"},
        // A quoted stretch keeps its blanks and quotes, and may start inside an atom.
        AtomCase{"/d:\"C:\\A B\"\\sub next", "/d:\"C:\\A B\"\\sub", "next"},
        AtomCase{"a\"b c\"d e", "a\"b c\"d", "e"},
        AtomCase{"\"x\"\"y\" z", "\"x\"y\"", "z"},
        AtomCase{"\"A \"\"B\"\" C\"", "\"A \"B\" C\"", ""},
        // A missing closing quote is added; the stretch runs to the end of the source.
        AtomCase{"/d:\"C:\\App", "/d:\"C:\\App\"", ""},
        AtomCase{"\"open  two", "\"open  two\"", ""},
        AtomCase{"\"\"", "\"\"", ""},
        AtomCase{"\"\"\"", "\"\"\"", ""},
        AtomCase{"\"\" rest", "\"\"", "rest"}));

// --- the atom loop ---

struct ParseCase {
  const char* tail;
  const char* error;  // nullptr when the line is accepted
  bool automatic;
  // An empty text stands both for an option that was not given and for one given with an empty
  // value; the comparison cannot tell them apart.
  const char* directory;
  const char* product;
  // Kept apart from the name because "/u" without a name still asks for an uninstallation.
  bool uninstall;
  const char* uninstall_product;
  const char* program;
  const char* batch1;
  const char* batch2;
  const char* batch3;
};

// The base of the other case builders: an accepted line that sets nothing. The values are matched
// to the fields by position, so a field added to ParseCase needs its value here at the same place.
ParseCase Accepts(const char* tail) {
  return ParseCase{tail, nullptr, false, "", "", false, "", "", "", "", ""};
}
// The option values of a rejected case are not compared, since the test returns after checking the
// message.
ParseCase Rejects(const char* tail, const char* error) {
  ParseCase c = Accepts(tail);
  c.error = error;
  return c;
}
ParseCase Automatic(const char* tail) {
  ParseCase c = Accepts(tail);
  c.automatic = true;
  return c;
}
// Like the other builders for accepted lines, it changes just its own option, so the test also
// demands that the line leaves the remaining options empty.
ParseCase Directory(const char* tail, const char* value) {
  ParseCase c = Accepts(tail);
  c.directory = value;
  return c;
}
ParseCase Product(const char* tail, const char* value) {
  ParseCase c = Accepts(tail);
  c.product = value;
  return c;
}
ParseCase Uninstall(const char* tail, const char* value) {
  ParseCase c = Accepts(tail);
  c.uninstall = true;
  c.uninstall_product = value;
  return c;
}
ParseCase Program(const char* tail, const char* value) {
  ParseCase c = Accepts(tail);
  c.program = value;
  return c;
}
// 1 and 2 choose the first two batches; any other number falls to the third.
ParseCase Batch(const char* tail, int which, const char* value) {
  ParseCase c = Accepts(tail);
  (which == 1 ? c.batch1 : which == 2 ? c.batch2 : c.batch3) = value;
  return c;
}

void PrintTo(const ParseCase& c, std::ostream* os) { *os << "tail: " << c.tail; }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, FillsOptionsOrNamesTheBadAtom) {
  const ParseCase& c = GetParam();
  CommandLineOptions options;
  core::String message;
  // Passing a fresh options object for each case keeps one line's values out of the next.
  const bool ok = ParseCommandLine(core::String(c.tail), &options, &message);
  if (c.error != nullptr) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(Str(message), c.error);
    // Options read before the bad atom keep their values, so comparing them with the empty
    // defaults would fail here.
    return;
  }
  // Prints the parser's own message when a line that should pass is refused.
  EXPECT_TRUE(ok) << Str(message);
  EXPECT_EQ(options.automatic_mode, c.automatic);
  EXPECT_EQ(Str(options.installation_directory), c.directory);
  EXPECT_EQ(Str(options.product_name), c.product);
  EXPECT_EQ(options.uninstall_requested, c.uninstall);
  EXPECT_EQ(Str(options.product_to_uninstall), c.uninstall_product);
  EXPECT_EQ(Str(options.program_to_run), c.program);
  EXPECT_EQ(Str(options.pre_installation_batch), c.batch1);
  EXPECT_EQ(Str(options.post_installation_batch), c.batch2);
  EXPECT_EQ(Str(options.installation_exit_batch), c.batch3);
}

// For "/r" and the batches the opening quote is part of the option's form, so "/r:prog.exe" is
// illegal. In their values a backquote becomes a quote, and in the batches two tildes become CR
// LF, taken from the left: "c~~~del" gives a line break and then "~del". "/uninstall" sets the
// request without clearing a name that an earlier "/u:first" gave. An illegal option is reported
// without its slash or dash, an unexpected parameter as it stands, quotes included.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLineTest,
    ::testing::Values(
        Accepts(""), Accepts("   \t \r\n"),
        Automatic("/a"), Automatic("/A"), Automatic("-a"), Automatic("  /a  "),
        Directory("/d:\"C:\\Program Files\\App\"", "C:\\Program Files\\App"),
        Directory("/d:C:\\App", "C:\\App"),
        Directory("/D:\"C:\\App", "C:\\App"),
        // The stretch joins the text behind it; the value does not end with a quote, so both stay.
        Directory("/d:\"C:\\A B\"\\sub", "\"C:\\A B\"\\sub"),
        Directory("/d:\"", ""),
        Product("/n:\"A \"\"B\"\" C\"", "A \"B\" C"),
        Product("-N:Name", "Name"),
        Product("/n:one /n:\"two 2\"", "two 2"),  // a repeated option overwrites
        Product("/n:ab\"c d\"ef", "ab\"c d\"ef"),
        Uninstall("/u", ""), Uninstall("/u:", ""), Uninstall("/uninstall", ""),
        Uninstall("/U:\"My App\"", "My App"), Uninstall("-u:Name", "Name"),
        Uninstall("/u:first /uninstall", "first"),
        Program("/r:\"app.exe /x `a b`\"", "app.exe /x \"a b\""),
        Program("/R:\"run.exe\"", "run.exe"),
        Program("/r:\"a\"b", "a\"b"),
        Batch("/b1:\"echo one~~echo two\"", 1, "echo one\r\necho two"),
        Batch("/B2:\"copy `a b` c~~~del x\"", 2, "copy \"a b\" c\r\n~del x"),
        Batch("/b3:\"exit\"", 3, "exit"),
        Batch("/b3:\"", 3, ""),
        Rejects("/auto", "Illegal command line atom:\nauto"),
        Rejects("/x", "Illegal command line atom:\nx"),
        Rejects("/ /x", "Illegal command line atom:\nx"),  // the lone slash is skipped
        Rejects("- /x", "Illegal command line atom:\nx"),
        Rejects("/d", "Illegal command line atom:\nd"),
        Rejects("/r:prog.exe", "Illegal command line atom:\nr:prog.exe"),
        Rejects("/b1:echo", "Illegal command line atom:\nb1:echo"),
        Rejects("/b4:\"x\"", "Illegal command line atom:\nb4:\"x\""),
        Rejects("foo", "Unexpected command line parameter:\nfoo"),
        Rejects("/a \"C:\\x y\"", "Unexpected command line parameter:\n\"C:\\x y\"")));

TEST(ParseCommandLine, AllOptionsTogether) {
  CommandLineOptions options;
  core::String message;
  // Tab, CR LF and blank separate the atoms here. The LF left behind after CR ended an atom is
  // skipped as a leading blank of the next one.
  ASSERT_TRUE(ParseCommandLine(
      "/a\t/d:\"C:\\Dir\"\r\n/n:Prod -u:Old /r:\"go.exe\" /b1:\"one\" /b2:\"two\" /b3:\"three\"",
      &options, &message));
  EXPECT_TRUE(options.automatic_mode);
  EXPECT_EQ(Str(options.installation_directory), "C:\\Dir");
  EXPECT_EQ(Str(options.product_name), "Prod");
  EXPECT_TRUE(options.uninstall_requested);
  EXPECT_EQ(Str(options.product_to_uninstall), "Old");
  EXPECT_EQ(Str(options.program_to_run), "go.exe");
  EXPECT_EQ(Str(options.pre_installation_batch), "one");
  EXPECT_EQ(Str(options.post_installation_batch), "two");
  EXPECT_EQ(Str(options.installation_exit_batch), "three");
}

TEST(ParseCommandLine, OptionsBeforeABadAtomStaySet) {
  CommandLineOptions options;
  core::String message;
  // Options take effect atom by atom and are not rolled back: "/a" and "/n:x" are stored, "bad"
  // ends the loop, and "/d:y" is not reached.
  EXPECT_FALSE(ParseCommandLine("/a /n:x bad /d:y", &options, &message));
  EXPECT_EQ(Str(message), "Unexpected command line parameter:\nbad");
  EXPECT_TRUE(options.automatic_mode);
  EXPECT_EQ(Str(options.product_name), "x");
  EXPECT_EQ(Str(options.installation_directory), "");
}

std::string Atoms(int count, const char* atom) {
  std::string line;
  // Of the two blanks, the first ends the atom and the second is skipped by the next cut, so the
  // count of atoms is exactly the given one. Text appended to 18 copies starts as the 19th atom.
  for (int i = 0; i < count; ++i) line += std::string(atom) + "  ";
  return line;
}

TEST(ParseCommandLine, TakesAtMostNineteenAtoms) {
  struct {
    std::string tail;
    bool ok;
    const char* product;
  } cases[] = {
      // The 19th atom is taken, whether it is good or bad.
      {Atoms(18, "/a") + "/n:nineteen", true, "nineteen"},
      {Atoms(18, "/a") + "/x", false, ""},
      // The 20th and later are ignored, even illegal ones.
      {Atoms(19, "/a") + "/n:twenty", true, ""},
      {Atoms(19, "/a") + "/x foo -bad", true, ""},
      // Lone slashes count as atoms too.
      {Atoms(19, "/") + "/n:twenty", true, ""},
  };
  for (const auto& c : cases) {
    // Declared inside the loop because the first case stores "nineteen", which would otherwise
    // still be there when later cases expect an empty name.
    CommandLineOptions options;
    core::String message;
    EXPECT_EQ(ParseCommandLine(core::String(c.tail.c_str()), &options, &message), c.ok) << c.tail;
    EXPECT_EQ(Str(options.product_name), c.product) << c.tail;
  }
}

// --- dispatch decision ---

TEST(ChooseRoute, UninstallNeedsAProductName) {
  // The quotes of an empty quoted name are taken off before the decision, so it counts as missing
  // just like a bare "/u".
  struct {
    const char* tail;
    Route route;
    const char* message;
  } cases[] = {
      {"", Route::kInstall, ""},
      {"/a /n:x", Route::kInstall, ""},
      {"/u", Route::kUsage, "Product name required"},
      {"/u:", Route::kUsage, "Product name required"},
      {"/uninstall", Route::kUsage, "Product name required"},
      {"/u:\"\"", Route::kUsage, "Product name required"},
      {"/u:Nothing", Route::kUninstall, ""},
      {"/a /u:\"Some App\"", Route::kUninstall, ""},
  };
  for (const auto& c : cases) {
    CommandLineOptions options;
    core::String message;
    // A missing product name is no parse error: the line must pass here, and ChooseRoute is the
    // one that finds it.
    ASSERT_TRUE(ParseCommandLine(c.tail, &options, &message)) << c.tail;
    EXPECT_EQ(ChooseRoute(options, &message), c.route) << c.tail;
    // ChooseRoute writes a message for the usage route; on the other two the text stays empty.
    EXPECT_EQ(Str(message), c.message) << c.tail;
  }
}

// --- the usage text ---

std::string ExpectedUsage(const std::string& message, const std::string& program) {
  // The blanks before the tabs belong to the fixed text: "/a" is filled up to 20 characters (2 +
  // 18) and the directory option to 16 (8 + 8). Lines are parted by CR LF, and the last one has no
  // line end.
  return message + "\r\n\r\nUsage:\r\n" + program +
         " [/a] [/b1:\"commands\"] [/b2:\"commands\"] [/b3:\"commands\"] [/d:\"dir\"]"
         " [/n:\"name\"] [/u:\"name\"] [/r:\"program\"]\r\n\r\n"
         "/a" + std::string(18, ' ') + "\tAutomatic mode.\r\n"
         "/d:\"dir\"" + std::string(8, ' ') + "\tOverride installation directory.\r\n"
         "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
         "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
         "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
         "/n:\"name\"\tOverride product name.\r\n"
         "/u:\"name\"\tUninstall product by name.\r\n"
         "/r:\"program\"\tRun the specified program after a successful installation.";
}

TEST(UsageText, IsTheFixedTextWithMessageAndProgram) {
  // The program name goes in as given, without quotes, even when it contains a blank.
  EXPECT_EQ(Str(UsageText("Product name required", "setup.exe")),
            ExpectedUsage("Product name required", "setup.exe"));
  // The message is inserted as it is, never read as a format.
  EXPECT_EQ(Str(UsageText("Illegal command line atom:\n%s%d", "My Setup.exe")),
            ExpectedUsage("Illegal command line atom:\n%s%d", "My Setup.exe"));
}

// The handler of the death tests writes the fatal text on one line with CR and LF made visible
// (death-test output is matched line by line on Windows).
void VisibleHandler(const char* message) {
  test_support::WriteFatalLine("fatal: ", message, "\n");
}

TEST(ReadCommandLineDeathTest, ErrorsEndThroughTheFatalPathWithTheUsageText) {
  // The expected texts are regular expressions, hence the escaped dots and brackets. The last case
  // has "%s%n" in the atom, which must come out unchanged and not be read as a format.
  struct {
    const char* tail;
    const char* expected;
  } cases[] = {
      {"/a foo", "^fatal: Unexpected command line parameter:<LF>foo<CR><LF><CR><LF>Usage:<CR><LF>"
                 "setup\\.exe \\[/a\\] "},
      {"/ /x", "^fatal: Illegal command line atom:<LF>x<CR><LF><CR><LF>Usage:<CR><LF>setup\\.exe "},
      {"/uninstall", "^fatal: Product name required<CR><LF><CR><LF>Usage:<CR><LF>setup\\.exe "},
      {"/x%s%n", "^fatal: Illegal command line atom:<LF>x%s%n<CR><LF>"},
  };
  for (const auto& c : cases) {
    // The block runs in a child process, so the handler set there does not reach the other tests.
    // Code 1 comes from the fatal path; if ReadCommandLine came back, the child would print
    // "returned" and leave with 7, and the check would fail.
    EXPECT_EXIT(
        {
          core::SetFatalHandler(&VisibleHandler);
          CommandLineOptions options;
          ReadCommandLine(c.tail, "setup.exe", &options);
          std::fputs("returned\n", stderr);
          std::exit(7);
        },
        ::testing::ExitedWithCode(1), c.expected)
        << c.tail;
  }
}

TEST(ReadCommandLine, GoodLinesReturnTheirRoute) {
  CommandLineOptions options;
  EXPECT_EQ(ReadCommandLine("/a", "setup.exe", &options), Route::kInstall);
  EXPECT_TRUE(options.automatic_mode);
  // A second object, so that the automatic mode set by the first line has no part in this check.
  CommandLineOptions uninstall;
  EXPECT_EQ(ReadCommandLine("/u:\"Nothing\"", "setup.exe", &uninstall), Route::kUninstall);
  EXPECT_EQ(Str(uninstall.product_to_uninstall), "Nothing");
}

}  // namespace
}  // namespace engine
