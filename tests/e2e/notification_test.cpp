// The notifications of the four cases reach a loopback server (tests/http/loopback_servers.py)
// with their own addresses and the version filled in: a new installation, a reinstallation of
// the same version, an upgrade to a newer one and the uninstallation. The installer ends only
// after its request has been answered; a server that refuses the connection costs the exit
// nothing worth mentioning, and one that never answers holds it for the notification's time-out
// at most. A restore point asked for is logged with Wine's answer (its function is a stub).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine_process.h"
// After <windows.h> (through engine_process.h).
#include <wininet.h>

namespace install {
namespace {

constexpr int kTimeoutMs = 120000;
// The notification's connect, send and receive time-out (engine/notification.h).
constexpr DWORD kNotificationTimeoutMs = 60000;

std::string Env(const char* name) {
  char value[256];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// The body of a GET of the loopback server's path; empty when it cannot be read.
std::string ServerText(const std::string& path) {
  std::string text;
  HINTERNET session = InternetOpenA("notification test", INTERNET_OPEN_TYPE_DIRECT, nullptr,
                                    nullptr, 0);
  if (session == nullptr) return text;
  const std::string url = "http://127.0.0.1:" + Env("VANTORELL_HTTP_PORT") + path;
  HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  if (request != nullptr) {
    char buffer[4096];
    DWORD got = 0;
    while (InternetReadFile(request, buffer, sizeof(buffer), &got) && got > 0) {
      text.append(buffer, got);
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return text;
}

// The notification requests that the server has seen, one "GET path" a line.
std::string Notifications() {
  std::string seen;
  const std::string log = ServerText("/log");
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    const std::string line = log.substr(start, end - start);
    if (line.find(" /notify/") != std::string::npos || line.find(" /silent") != std::string::npos) {
      seen += line + "\n";
    }
    start = end == std::string::npos ? log.size() : end + 1;
  }
  return seen;
}

std::string Project(const std::string& version, const std::string& notify,
                    const std::string& name = "Notified Product") {
  return "[product]\n"
         "name = \"" + name + "\"\n"
         "version = \"" + version + "\"\n"
         "publisher = \"Vantorell Tests\"\n"
         "[folders]\n"
         "install_dir = 'C:\\VT\\Notified'\n"
         "[options]\n"
         "silent_uninstall = true\n"
         "[install]\n" + notify +
         "[[file]]\n"
         "source = \"payload/readme.txt\"\n";
}

// Runs the program to its end; the time it took in milliseconds.
DWORD TimedRun(const std::string& program, const std::string& tail, DWORD expected_code) {
  const DWORD start = GetTickCount();
  DWORD code = 99;
  EXPECT_TRUE(RunToExit(program, tail, kTimeoutMs, &code)) << program << " did not end";
  EXPECT_EQ(code, expected_code);
  return GetTickCount() - start;
}

class NotificationE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = Env("VANTORELL_HTTP_PORT");
    ASSERT_FALSE(port_.empty()) << "run through tests/http/loopback_servers.py";
  }
  std::string Address(const std::string& path) const {
    return "http://127.0.0.1:" + port_ + path;
  }
  std::string port_;
};

TEST_F(NotificationE2E, EachCaseSendsItsAddressWithTheVersion) {
  ProjectFolder folder("notified");
  folder.Add("payload/readme.txt", "read me\r\n");
  const std::string notify =
      "notify_install = \"" + Address("/notify/new?v=%VERSION%") + "\"\n"
      "notify_reinstall = \"" + Address("/notify/reinstall?v=%version%") + "\"\n"
      "notify_upgrade = \"" + Address("/notify/upgrade?v=%Version%&again=%version%") + "\"\n"
      "notify_uninstall = \"" + Address("/notify/uninstall?v=%version%") + "\"\n";
  const std::string first = folder.Build(Project("1.0", notify), "notified1");
  const std::string newer = folder.Build(Project("2.0<b>", notify), "notified2");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(newer.empty());

  TimedRun(first, "/a", 1);
  EXPECT_EQ(Notifications(), "GET /notify/new?v=1.0\n");
  TimedRun(first, "/a", 1);
  EXPECT_EQ(Notifications(), "GET /notify/new?v=1.0\nGET /notify/reinstall?v=1.0\n");
  TimedRun(newer, "/a", 1);
  // The version is HTML-encoded.
  EXPECT_EQ(Notifications(),
            "GET /notify/new?v=1.0\nGET /notify/reinstall?v=1.0\n"
            "GET /notify/upgrade?v=2.0&lt;b&gt;&again=2.0&lt;b&gt;\n");

  const std::string command = UninstallValue("Notified Product", "UninstallString");
  ASSERT_EQ(command.rfind('"', 0), 0u) << command;
  const size_t end = command.find('"', 1);
  ASSERT_NE(end, std::string::npos) << command;
  TimedRun(command.substr(1, end - 1), command.substr(end + 2), 0);
  EXPECT_FALSE(ProductKeyExists("Notified Product"));
  EXPECT_EQ(Notifications(),
            "GET /notify/new?v=1.0\nGET /notify/reinstall?v=1.0\n"
            "GET /notify/upgrade?v=2.0&lt;b&gt;&again=2.0&lt;b&gt;\n"
            "GET /notify/uninstall?v=2.0&lt;b&gt;\n");
}

TEST_F(NotificationE2E, AnUnreachableServerHoldsTheExitNoLongerThanTheTimeOut) {
  ProjectFolder folder("unreachable");
  folder.Add("payload/readme.txt", "read me\r\n");
  const std::string quiet = folder.Build(Project("1.0", "", "Quiet Product"), "quiet");
  const std::string refused = folder.Build(
      Project("1.0", "notify_install = \"http://127.0.0.1:" + Env("VANTORELL_CLOSED_PORT") +
                         "/notify/refused\"\n",
              "Refused Product"),
      "refused");
  const std::string silent =
      folder.Build(Project("1.0", "notify_install = \"" + Address("/silent") + "\"\n",
                           "Silent Product"),
                   "silent");
  ASSERT_FALSE(quiet.empty());
  ASSERT_FALSE(refused.empty());
  ASSERT_FALSE(silent.empty());

  const DWORD without = TimedRun(quiet, "/a /d:C:\\VT\\Quiet", 1);
  const DWORD with_refused = TimedRun(refused, "/a /d:C:\\VT\\Refused", 1);
  EXPECT_TRUE(PathExists("C:\\VT\\Refused\\readme.txt"));
  // A refused connection fails at once: the exit is not held for a time-out.
  EXPECT_LT(with_refused, without + 15000) << "without a notification: " << without << " ms";

  // A server that takes the request and never answers: the exit waits for the notification up to
  // its time-out, and no longer.
  const DWORD with_silent = TimedRun(silent, "/a /d:C:\\VT\\Silent", 1);
  EXPECT_TRUE(PathExists("C:\\VT\\Silent\\readme.txt"));
  EXPECT_NE(Notifications().find("GET /silent\n"), std::string::npos);
  std::printf("exit after: %lu ms without a notification, %lu ms refused, %lu ms silent\n",
              static_cast<unsigned long>(without), static_cast<unsigned long>(with_refused),
              static_cast<unsigned long>(with_silent));
  EXPECT_GE(with_silent, kNotificationTimeoutMs);
  EXPECT_LT(with_silent, without + kNotificationTimeoutMs + 20000)
      << "without a notification: " << without << " ms";
}

TEST_F(NotificationE2E, ARestorePointAskedForIsLoggedWithWinesAnswer) {
  ProjectFolder folder("restore");
  folder.Add("payload/readme.txt", "read me\r\n");
  const std::string installer = folder.Build(
      "[product]\nname = \"Restored Product\"\nversion = \"3.1\"\n"
      "[folders]\ninstall_dir = 'C:\\VT\\Restored'\n"
      "[options]\nrestore_point = true\nkeep_log = true\n"
      "[[file]]\nsource = \"payload/readme.txt\"\n",
      "restored");
  ASSERT_FALSE(installer.empty());
  TimedRun(installer, "/a", 1);
  const std::string log = ReadFileText("C:\\VT\\Restored\\Uninstall\\Install.LOG");
  const EvidenceOnFailure evidence({{"Install.LOG", log}});
  // Wine's SRSetRestorePointW fails with status 0, whose system text is empty.
  EXPECT_NE(log.find("Creating restore point...FAILED\r\nFailed, code 0: \r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(log.find("Failed to commit restore point."), std::string::npos);
  EXPECT_EQ(log.find("Creating restore point...OK"), std::string::npos);
}

}  // namespace
}  // namespace install
