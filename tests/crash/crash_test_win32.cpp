// The crash report under Wine: crash_probe faults on purpose with the installer's crash handler
// installed; the tests read the report from the "ExceptionDlg" dialog and from the installation
// log, check every line's form, and drive the dialog's buttons through the UI driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ui_driver.h"

namespace {

constexpr int kInformUs = 2700, kExit = 2701, kApology = 2702, kReport = 2703, kCopy = 2704,
              kEmail = 2705, kComments = 2707;
constexpr DWORD kAccessViolation = 0xC0000005;
constexpr int kTimeoutMs = 30000;

std::string ProbePath() {
  std::string path = VANTORELL_CRASH_PROBE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One run of the probe; a run still going when the object goes (a failed test) is terminated.
class Probe {
 public:
  ~Probe() {
    if (process_.handle != nullptr && WaitForSingleObject(process_.handle, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.handle, 99);
    }
    ui_driver::CloseProcess(&process_);
  }
  bool Start(const std::string& arguments) {
    return ui_driver::StartProcess("\"" + ProbePath() + "\" " + arguments, &process_);
  }
  bool WaitForDialog(ui_driver::Window* dialog) {
    return ui_driver::WaitForWindow(process_.id, "Illegal Operation", kTimeoutMs, dialog);
  }
  bool WaitForExit(DWORD* code) { return ui_driver::WaitForExit(process_.handle, kTimeoutMs, code); }
  DWORD id() const { return process_.id; }

 private:
  ui_driver::Process process_;
};

class CrashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An exception the handler passes on goes to the system's crash debugger, which Wine starts
    // from this key (its own winedbg, which waits on a crash window of its own, when the key
    // names none). The test's prefix names one that is not there: the system then ends the
    // process with the exception's code, as a Windows without error reporting does.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char debugger[] = "no-crash-debugger.exe %ld %ld";
    const char automatic[] = "1";
    RegSetValueExA(key, "Debugger", 0, REG_SZ, reinterpret_cast<const BYTE*>(debugger),
                   sizeof(debugger));
    RegSetValueExA(key, "Auto", 0, REG_SZ, reinterpret_cast<const BYTE*>(automatic),
                   sizeof(automatic));
    RegCloseKey(key);
  }

  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "crash-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Clean();
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
  }
  void TearDown() override { Clean(); }

  void Clean() {
    for (const char* name : {"Install.LOG", "post.txt"}) DeleteFileA((folder_ + "\\" + name).c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  std::string LogPath() const { return folder_ + "\\Install.LOG"; }
  std::string PostPath() const { return folder_ + "\\post.txt"; }
  std::string LogOption() const { return "--log-folder=\"" + folder_ + "\""; }

  std::string folder_;
};

// Checks every line of a report against the form it must have, in order; *stack receives the
// call-stack lines.
void ExpectReportForm(const std::string& report, bool access_violation,
                      std::vector<std::string>* stack) {
  const std::vector<std::string> lines = Lines(report);
  size_t at = 0;
  auto expect = [&](const char* pattern) {
    ASSERT_LT(at, lines.size()) << "missing a line of the form " << pattern << "\n" << report;
    EXPECT_TRUE(std::regex_match(lines[at], std::regex(pattern)))
        << "line " << at << ": \"" << lines[at] << "\" is not of the form " << pattern;
    ++at;
  };
  const char* hex = "[0-9A-F]{8}";
  expect("Exception: .+");
  expect("");
  expect("Product: Crash Probe");
  expect("Exception code: [0-9A-F]{8}");
  expect("Address: [0-9A-F]{8}");
  int module_lines = 0;
  while (at < lines.size() && lines[at].rfind("Module: ", 0) == 0) {
    ++module_lines;
    ++at;
  }
  EXPECT_EQ(module_lines, 1) << "the faulting address lies in exactly one module";
  if (access_violation) {
    expect("Read/write: (read|write)");
    expect("Memory address: [0-9A-F]{8}");
  }
  expect("Thread ID: [0-9]+  Main Thread: [0-9]+");
  expect("Process/kernel/user time: .+ / .+ / .+");
  expect("OS: Windows .+");
  expect("IE: .*");
  expect("Language: .+");
  expect("Locale: 0x[1-9A-F][0-9A-F]*  Codepage: [0-9]+");
  expect("");
  expect("CPU Registers:");
  expect("Flags: [0-9A-F]{8}");
  for (const char* label : {"  EAX", "  EBX", "  ECX", "  EDX", "  EDI", "  ESI", "  EIP",
                            "  EBP", "  ESP", "   CS", "   DS", "   ES", "   FS", "   GS",
                            "   SS"}) {
    expect((std::string(label) + ": " + hex).c_str());
  }
  expect("");
  expect("Modules:");
  unsigned long previous = 0;
  int modules = 0;
  std::smatch match;
  static const std::regex module_line("([0-9A-F]{8}) ([0-9A-F]{8}) ([A-Za-z]:\\\\.+)");
  while (at < lines.size() && std::regex_match(lines[at], match, module_line)) {
    const unsigned long base = std::stoul(match[1], nullptr, 16);
    const unsigned long last = std::stoul(match[2], nullptr, 16);
    EXPECT_GE(base, previous) << "modules in base order: " << lines[at];
    EXPECT_GT(last, base) << lines[at];
    previous = base;
    ++modules;
    ++at;
  }
  EXPECT_GE(modules, 3) << "the probe, ntdll and kernel32 at least";
  expect("");
  expect("Call Stack:");
  static const std::regex frame_line("[0-9A-F]{8} [0-9A-F]{8} [a-z0-9_.\\-]*( .+)?");
  while (at < lines.size()) {
    EXPECT_TRUE(std::regex_match(lines[at], frame_line)) << "stack line \"" << lines[at] << "\"";
    stack->push_back(lines[at]);
    ++at;
  }
  EXPECT_FALSE(stack->empty());
  EXPECT_LE(stack->size(), 128u);
}

std::string Field(const std::string& report, const std::string& label) {
  for (const std::string& line : Lines(report)) {
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  }
  return "";
}

struct FaultCase {
  const char* fault;
  DWORD code;
  const char* name;
  const char* function;  // the faulting function, named in the stack's first line
  const char* access;    // "read" or "write" for an access violation
  const char* accessed;
};

TEST_F(CrashTest, EachFaultGivesAReportOfTheRightFormInTheDialogAndTheLog) {
  const FaultCase cases[] = {
      {"read", kAccessViolation, "Illegal memory access.", "FaultRead", "read", "00000010"},
      {"write", kAccessViolation, "Illegal memory access.", "FaultWrite", "write", "00000000"},
      {"divide", 0xC0000094, "Integer divide by zero.", "FaultDivide", nullptr, nullptr},
      {"illegal", 0xC000001D, "Invalid instruction executed.", "FaultIllegal", nullptr, nullptr},
      {"overflow", 0xC00000FD, "Stack overflow.", "FaultOverflow", nullptr, nullptr},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteFileA(LogPath().c_str());
    Probe probe;
    ASSERT_TRUE(probe.Start(std::string(c.fault) + " " + LogOption()));
    ui_driver::Window dialog;
    ASSERT_TRUE(probe.WaitForDialog(&dialog));
    const ui_driver::Control* report_control = ui_driver::FindControl(dialog, kReport);
    ASSERT_NE(report_control, nullptr);
    const std::string report = report_control->text;

    std::vector<std::string> stack;
    ExpectReportForm(report, c.access != nullptr, &stack);
    EXPECT_EQ(Field(report, "Exception: "), c.name);
    char code[16];
    snprintf(code, sizeof(code), "%08lX", static_cast<unsigned long>(c.code));
    EXPECT_EQ(Field(report, "Exception code: "), code);
    EXPECT_EQ(Field(report, "Module: "), "crash_probe.exe");
    if (c.access != nullptr) {
      EXPECT_EQ(Field(report, "Read/write: "), c.access);
      EXPECT_EQ(Field(report, "Memory address: "), c.accessed);
    }
    // The fault is on the main thread, the one that installed the handler.
    const std::string threads = Field(report, "Thread ID: ");
    const size_t gap = threads.find("  Main Thread: ");
    ASSERT_NE(gap, std::string::npos);
    EXPECT_EQ(threads.substr(0, gap), threads.substr(gap + 15));
    // The walk starts at the faulting instruction, in the probe, in the function that faulted.
    ASSERT_FALSE(stack.empty());
    const std::string first =
        Field(report, "  EBP: ") + " " + Field(report, "  EIP: ") + " crash_probe.exe";
    EXPECT_EQ(stack[0].substr(0, first.size()), first);
    EXPECT_NE(stack[0].find(c.function), std::string::npos) << stack[0];
    if (std::string(c.fault) == "overflow") {
      // Frame after frame of the recursion, up to the walk's limit.
      EXPECT_EQ(stack.size(), 128u);
      EXPECT_NE(stack[127].find("crash_probe.exe"), std::string::npos) << stack[127];
    }

    // The apology names the organisation; without a support address there is no one to inform.
    EXPECT_NE(ui_driver::FindControl(dialog, kApology)->text.find(
                  "Please report this problem to the Probe Team by clicking"),
              std::string::npos);
    EXPECT_FALSE(ui_driver::FindControl(dialog, kInformUs)->enabled);

    // The log was written before the dialog came up: its failure summary ends with the report.
    const std::string log = ReadFile(LogPath());
    const std::string entry = "*** FAILURE SUMMARY ***\r\n\r\n\r\nINSTALLER CRASHED!\r\n" + report;
    ASSERT_GE(log.size(), entry.size()) << log;
    EXPECT_EQ(log.substr(log.size() - entry.size()), entry);

    ASSERT_TRUE(ui_driver::PressButton(dialog, kExit));
    DWORD exit_code = 0;
    ASSERT_TRUE(probe.WaitForExit(&exit_code));
    EXPECT_EQ(exit_code, c.code);
  }
}

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      text = bytes;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST_F(CrashTest, CopyReportPutsTheReportOnTheClipboardAndKeepsTheDialog) {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  Probe probe;
  ASSERT_TRUE(probe.Start("write"));
  ui_driver::Window dialog;
  ASSERT_TRUE(probe.WaitForDialog(&dialog));
  const std::string report = ui_driver::FindControl(dialog, kReport)->text;
  ASSERT_FALSE(report.empty());
  ASSERT_TRUE(ui_driver::PressButton(dialog, kCopy));
  std::string copied;
  for (int waited = 0; waited < kTimeoutMs && copied != report; waited += 50) {
    Sleep(50);
    copied = ClipboardText();
  }
  EXPECT_EQ(copied, report);
  // The dialog is still there; the window's Close command ends it.
  ui_driver::Window again;
  ASSERT_TRUE(ui_driver::ReadWindow(dialog.handle, &again));
  EXPECT_TRUE(again.visible);
  PostMessageA(dialog.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
  DWORD exit_code = 0;
  ASSERT_TRUE(probe.WaitForExit(&exit_code));
  EXPECT_EQ(exit_code, kAccessViolation);
}

// The fields a recorded form post was given: the address, then name and value pairs.
struct RecordedPost {
  std::string address;
  std::vector<std::pair<std::string, std::string>> fields;
};

bool ReadPost(const std::string& path, RecordedPost* post) {
  const std::string bytes = ReadFile(path);
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    const size_t eol = bytes.find('\n', at);
    if (eol == std::string::npos) return false;
    const std::string head = bytes.substr(at, eol - at);
    const size_t blank = head.rfind(' ');
    if (blank == std::string::npos) return false;
    const size_t length = std::stoul(head.substr(blank + 1));
    const std::string value = bytes.substr(eol + 1, length);
    at = eol + 1 + length + 1;
    if (first) {
      post->address = value;
      first = false;
    } else {
      post->fields.emplace_back(head.substr(0, blank), value);
    }
  }
  return !first;
}

TEST_F(CrashTest, InformUsPostsTheReportWithTheAddressAndCommentsToTheEndpoint) {
  const std::string endpoint = "http://127.0.0.1:9/formmail.php";
  Probe probe;
  ASSERT_TRUE(probe.Start("divide --support=support@example.test --endpoint=" + endpoint +
                          " --post-record=\"" + PostPath() + "\""));
  ui_driver::Window dialog;
  ASSERT_TRUE(probe.WaitForDialog(&dialog));
  const std::string report = ui_driver::FindControl(dialog, kReport)->text;
  ASSERT_TRUE(ui_driver::FindControl(dialog, kInformUs)->enabled);
  ASSERT_TRUE(ui_driver::TypeText(dialog, kEmail, "user@example.org"));
  ASSERT_TRUE(ui_driver::TypeText(dialog, kComments, "Pressed Next.\r\nIt closed."));
  ASSERT_TRUE(ui_driver::PressButton(dialog, kInformUs));
  DWORD exit_code = 0;
  ASSERT_TRUE(probe.WaitForExit(&exit_code));
  EXPECT_EQ(exit_code, 0xC0000094);

  RecordedPost post;
  ASSERT_TRUE(ReadPost(PostPath(), &post)) << "no form post was made";
  EXPECT_EQ(post.address, endpoint);
  ASSERT_EQ(post.fields.size(), 4u);
  EXPECT_EQ(post.fields[0], std::make_pair(std::string("from"), std::string("support@example.test")));
  EXPECT_EQ(post.fields[1].first, "body");
  EXPECT_EQ(post.fields[1].second, report + "\r\nEmail: user@example.org\r\n"
                                            "\r\nComments:\r\nPressed Next.\r\nIt closed.");
  EXPECT_EQ(post.fields[2],
            std::make_pair(std::string("subject"),
                           std::string("Exception - Installer 25.0: crash_probe.exe")));
  EXPECT_EQ(post.fields[3],
            std::make_pair(std::string("headers"),
                           std::string("X-Tessaline-Internal: 2\r\n"
                                       "X-Exception-Email: user@example.org\r\n"
                                       "Reply-To: user@example.org\r\n")));
}

// "Inform Us" after a stack overflow: the mail is composed and posted from the moved stack.
TEST_F(CrashTest, InformUsAfterAStackOverflowPostsTheReport) {
  Probe probe;
  ASSERT_TRUE(probe.Start("overflow --support=support@example.test --endpoint=http://127.0.0.1:9/f"
                          " --post-record=\"" + PostPath() + "\""));
  ui_driver::Window dialog;
  ASSERT_TRUE(probe.WaitForDialog(&dialog));
  const std::string report = ui_driver::FindControl(dialog, kReport)->text;
  ASSERT_TRUE(ui_driver::PressButton(dialog, kInformUs));
  DWORD exit_code = 0;
  ASSERT_TRUE(probe.WaitForExit(&exit_code));
  EXPECT_EQ(exit_code, 0xC00000FD);
  RecordedPost post;
  ASSERT_TRUE(ReadPost(PostPath(), &post)) << "no form post was made";
  ASSERT_EQ(post.fields.size(), 4u);
  EXPECT_EQ(post.fields[1].second, report);  // neither an address nor comments: the report alone
  EXPECT_EQ(post.fields[3].second, "X-Tessaline-Internal: 2\r\n");
}

TEST_F(CrashTest, InformUsWithoutAnEndpointSendsNothing) {
  Probe probe;
  ASSERT_TRUE(probe.Start("write --support=support@example.test --post-record=\"" + PostPath() +
                          "\""));
  ui_driver::Window dialog;
  ASSERT_TRUE(probe.WaitForDialog(&dialog));
  ASSERT_TRUE(ui_driver::PressButton(dialog, kInformUs));
  DWORD exit_code = 0;
  ASSERT_TRUE(probe.WaitForExit(&exit_code));
  EXPECT_EQ(exit_code, kAccessViolation);
  EXPECT_FALSE(FileExists(PostPath()));
}

// The engine's own form post: the dialog ends, the post is made and its answer is not shown (a
// failed post is not reported); the process ends with the fault's code.
// "Inform Us" through the real form post, to a loopback server that keeps the request
// (tests/http/loopback_servers.py): the multipart form with the address and the comments reaches
// the endpoint, and the process ends whatever the answer.
TEST_F(CrashTest, InformUsThroughTheFormPostReachesTheEndpointAndEndsTheProcess) {
  char port[16] = {};
  char recorded[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableA("VANTORELL_HTTP_PORT", port, sizeof port), 0u)
      << "run under tests/http/loopback_servers.py";
  ASSERT_GT(GetEnvironmentVariableA("VANTORELL_RECORDED_REQUEST", recorded, sizeof recorded), 0u);
  const std::string host = std::string("127.0.0.1:") + port;
  Probe probe;
  ASSERT_TRUE(probe.Start("read --support=support@example.test --endpoint=http://" + host +
                          "/record"));
  ui_driver::Window dialog;
  ASSERT_TRUE(probe.WaitForDialog(&dialog));
  const std::string report = ui_driver::FindControl(dialog, kReport)->text;
  ASSERT_TRUE(ui_driver::TypeText(dialog, kEmail, "user@example.org"));
  ASSERT_TRUE(ui_driver::TypeText(dialog, kComments, "It closed."));
  ASSERT_TRUE(ui_driver::PressButton(dialog, kInformUs));
  DWORD exit_code = 0;
  ASSERT_TRUE(probe.WaitForExit(&exit_code));
  EXPECT_EQ(exit_code, kAccessViolation);
  EXPECT_TRUE(ui_driver::ListWindows(probe.id()).empty());

  std::string request;
  {
    FILE* file = std::fopen(recorded, "rb");
    ASSERT_NE(file, nullptr) << "the endpoint saw no request";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) request.append(buffer, n);
    std::fclose(file);
  }
  const auto field = [](const std::string& name, const std::string& value) {
    return "--AaB03x\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
  };
  const std::string body =
      field("from", "support@example.test") +
      field("body", report + "\r\nEmail: user@example.org\r\n\r\nComments:\r\nIt closed.") +
      field("subject", "Exception - Installer 25.0: crash_probe.exe") +
      field("headers", "X-Tessaline-Internal: 2\r\nX-Exception-Email: user@example.org\r\n"
                       "Reply-To: user@example.org\r\n") +
      "--AaB03x--\r\n";
  EXPECT_EQ(request, "POST /record HTTP/1.1\r\nHost: " + host +
                         "\r\nContent-Type: multipart/form-data; boundary=AaB03x\r\n"
                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                         "\r\n");
}

TEST_F(CrashTest, AFaultOnAnotherThreadIsReportedOnThatThread) {
  const struct {
    const char* fault;
    DWORD code;
    const char* frame;
  } cases[] = {
      {"thread-write", kAccessViolation, "crash_probe.exe FaultWrite"},
      // A thread asking for a stack of 64 KiB overflows it (Wine gives such a thread a larger
      // stack, so the move's stop at the stack's base is not reached here).
      {"thread-overflow", 0xC00000FD, "crash_probe.exe FaultOverflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Probe probe;
    ASSERT_TRUE(probe.Start(c.fault));
    ui_driver::Window dialog;
    ASSERT_TRUE(probe.WaitForDialog(&dialog));
    const std::string report = ui_driver::FindControl(dialog, kReport)->text;
    std::vector<std::string> stack;
    ExpectReportForm(report, c.code == kAccessViolation, &stack);
    const std::string threads = Field(report, "Thread ID: ");
    const size_t gap = threads.find("  Main Thread: ");
    ASSERT_NE(gap, std::string::npos);
    EXPECT_NE(threads.substr(0, gap), threads.substr(gap + 15)) << threads;
    ASSERT_FALSE(stack.empty());
    EXPECT_NE(stack[0].find(c.frame), std::string::npos) << stack[0];
    ASSERT_TRUE(ui_driver::PressButton(dialog, kExit));
    DWORD exit_code = 0;
    ASSERT_TRUE(probe.WaitForExit(&exit_code));
    EXPECT_EQ(exit_code, c.code);
  }
}

TEST_F(CrashTest, PassedOnAndSecondFaultsMakeNoReport) {
  const struct {
    const char* fault;
    DWORD code;
  } cases[] = {
      {"breakpoint", 0x80000003},     // passed to the system at once
      {"handler-fault", kAccessViolation},  // the handler faults: the process ends at once
      // A second thread faults while the main thread's report is being made: no second report
      // starts; the system ends the process.
      {"thread-during-report", 0xC0000094},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    DeleteFileA(LogPath().c_str());
    Probe probe;
    ASSERT_TRUE(probe.Start(std::string(c.fault) + " " + LogOption()));
    DWORD exit_code = 0;
    ASSERT_TRUE(probe.WaitForExit(&exit_code)) << "the process must end without a dialog";
    EXPECT_EQ(exit_code, c.code);
    EXPECT_FALSE(FileExists(LogPath()));
  }
}

}  // namespace
