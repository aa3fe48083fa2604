// The form post's client against loopback servers of the test run (loopback_servers.py): the
// form-mail endpoint checks the request byte for byte, other paths answer with each failure the
// client has a code for, a silent server runs into the idle limit, and "https:" addresses meet a
// TLS server: first one whose certificate the system does not trust (refused, and a raw observer
// sees a TLS handshake, never a plain request), then the same with the certificate trusted.
#include "engine/http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/win32.h"
// After the one way into <windows.h>.
#include <winsock2.h>
#include <wincrypt.h>

namespace engine {
namespace {

using core::String;

std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

std::string Env(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

class HttpClientLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = Env("VANTORELL_HTTP_PORT");
    ASSERT_FALSE(port_.empty()) << "run through tests/http/loopback_servers.py";
  }
  std::string Plain(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }
  std::string Secure(const std::string& path) const {
    return "https://127.0.0.1:" + Env("VANTORELL_TLS_PORT") + path;
  }
  // What the plain server's control paths say.
  std::string Control(const std::string& path) const {
    String response;
    EXPECT_EQ(HttpRequest(Plain(path).c_str(), 0, "", &response), 200) << path;
    return Bytes(response);
  }
  static core::Vector<FormField> CrashFields() {
    core::Vector<FormField> fields;
    fields.Append({"from", "user@example.com"});
    fields.Append({"subject", "Crash report"});
    fields.Append({"body", "line 1\r\nline 2 \xE9\r\n"});
    fields.Append({"headers", "X-Mailer: Vantorell Setup"});
    return fields;
  }

  std::string port_;
};

using HttpClientTrustedTls = HttpClientLoopback;

TEST_F(HttpClientLoopback, TheFormPostArrivesByteForByte) {
  // The answer is UTF-8 text: it comes back in the system code page, '?' for what it lacks.
  for (const std::string& address :
       {Plain("/formmail.php"), "127.0.0.1:" + port_ + "/formmail.php",
        "  HTTP:///127.0.0.1:" + port_ + "/formmail.php   ignored words"}) {
    String response = "kept ";
    EXPECT_EQ(PostForm(address.c_str(), CrashFields(), &response), 200) << address;
    EXPECT_EQ(Bytes(response), "kept accepted \xFC ?") << address;
  }
  // A different form is not what the endpoint expects: it says so with 400.
  core::Vector<FormField> other = CrashFields();
  other[0].value = "someone@else.example";
  String response;
  EXPECT_EQ(PostForm(Plain("/formmail.php").c_str(), other, &response), 400);
  EXPECT_NE(Bytes(response).find("someone@else.example"), std::string::npos);
}

TEST_F(HttpClientLoopback, EachAnswerGivesItsStatusOrCode) {
  const std::string long_chunk(300, 'x');
  struct Case {
    const char* path;
    int result;
    std::string body;
  } cases[] = {
      {"/no-blank", kHttpBadStatusLine, ""},
      {"/closed", kHttpReceiveFailed, ""},
      {"/chunked/upper", 200, "First chunk of the body, " + long_chunk + " and the end."},
      {"/chunked/lower", 200, "First chunk of the body, " + long_chunk + " and the end."},
      {"/no-length", 200, "piece 0\r\npiece 1\r\npiece 2\r\n"},
      {"/reset", 200, "before the reset"},
      {"/chain/10", 200, "end"},
      {"/chain/11", 302, ""},  // the eleventh redirect is not followed
      {"/relative/a/b", 200, "end"},
      {"/no-location", 302, "moved somewhere"},
      {"/always-500/twice", 500, "failed"},
      {"/500-once/retried", 200, "second time"},
      {"/missing", 404, "no such path"},
  };
  for (const auto& c : cases) {
    String response;
    EXPECT_EQ(HttpRequest(Plain(c.path).c_str(), 0, "", &response), c.result) << c.path;
    EXPECT_EQ(Bytes(response), c.body) << c.path;
  }
  EXPECT_EQ(Control("/count/chain/"), "23");  // 11 + 12 requests
  EXPECT_EQ(Control("/count/always-500/twice"), "2");
  EXPECT_EQ(Control("/count/500-once/retried"), "2");
  const std::string log = Control("/log");
  EXPECT_NE(log.find("GET /relative/a/c\nGET /chain/0\n"), std::string::npos) << log;

  // Flags 2 and 4 keep the client from following.
  EXPECT_EQ(HttpRequest(Plain("/chain/1").c_str(), HTTP_NO_FOLLOW_302, "", nullptr), 302);
  EXPECT_EQ(HttpRequest(Plain("/chain/2").c_str(), HTTP_NO_FOLLOW_301, "", nullptr), 301);
  EXPECT_EQ(HttpRequest(Plain("/chain/2").c_str(), HTTP_NO_FOLLOW_302, "", nullptr), 302);
}

TEST_F(HttpClientLoopback, ConnectionFailuresHaveTheirCodes) {
  HttpClient client;
  const std::string refused = "127.0.0.1:" + Env("VANTORELL_CLOSED_PORT") + "/formmail.php";
  EXPECT_EQ(client.Request(refused.c_str(), HTTP_POST, "", nullptr), kHttpConnectFailed);
  EXPECT_EQ(client.last_socket_error(), WSAECONNREFUSED);

  EXPECT_EQ(client.Request("", HTTP_POST, "", nullptr), kHttpNoAddress);
  EXPECT_EQ(client.Request(" http:// ", HTTP_POST, "", nullptr), kHttpNoAddress);
  EXPECT_EQ(client.Request("no-such-host.invalid/x", 0, "", nullptr), kHttpHostNotFound);

  // A caller's address replaces the lookup: the name is only the Host line then.
  client.set_address(htonl(INADDR_LOOPBACK));
  String response;
  EXPECT_EQ(client.Request(("unresolvable.invalid:" + port_ + "/chain/0").c_str(), 0, "",
                           &response),
            200);
  EXPECT_EQ(Bytes(response), "end");
}

TEST_F(HttpClientLoopback, ASilentServerEndsInTheIdleLimit) {
  HttpClient client;
  client.set_idle_limit_ms(1500);
  const DWORD start = GetTickCount();
  EXPECT_EQ(client.Request(Plain("/silent").c_str(), 0, "", nullptr), kHttpIdleTimeout);
  const DWORD waited = GetTickCount() - start;
  EXPECT_GE(waited, 1500u);
  EXPECT_LT(waited, 30000u) << "the client's own limit ended the wait, not the server";
}

TEST_F(HttpClientLoopback, TheProgressCallbackSeesEachPhaseAndMayCancel) {
  // Each phase as it is first reported (the reports of a phase while it waits are one entry),
  // and how many reports there were.
  struct Seen {
    std::vector<std::string> phases;
    std::string last_status;
    int reports = 0;
    std::string cancel_at;
  };
  auto progress = [](int position, const char* status, void* context) {
    Seen* seen = static_cast<Seen*>(context);
    ++seen->reports;
    if (seen->last_status != status) seen->phases.push_back(std::to_string(position) + " " + status);
    seen->last_status = status;
    return seen->cancel_at == status;
  };
  Seen all;
  HttpClient client;
  client.set_progress(progress, &all);
  EXPECT_EQ(client.Request(Plain("/chain/0").c_str(), 0, "", nullptr), 200);
  EXPECT_EQ(all.phases, (std::vector<std::string>{"0 Connecting...", "100 Querying...",
                                                  "5000 Receiving status...",
                                                  "10000 Receiving headers...",
                                                  "12000 Downloading..."}));
  for (const char* phase : {"Connecting...", "Querying...", "Receiving status..."}) {
    Seen seen;
    seen.cancel_at = phase;
    client.set_progress(progress, &seen);
    EXPECT_EQ(client.Request(Plain("/chain/0").c_str(), 0, "", nullptr), kHttpCancelled)
        << phase;
  }
  // While a silent server keeps it waiting, the callback is asked again and again.
  Seen waiting;
  waiting.cancel_at = "never";
  client.set_progress(progress, &waiting);
  client.set_idle_limit_ms(500);
  EXPECT_EQ(client.Request(Plain("/silent").c_str(), 0, "", nullptr), kHttpIdleTimeout);
  EXPECT_EQ(waiting.phases, (std::vector<std::string>{"0 Connecting...", "100 Querying...",
                                                      "5000 Receiving status..."}));
  EXPECT_GT(waiting.reports, 6);
}

TEST_F(HttpClientLoopback, HttpsGoesOverTlsAndAnUntrustedServerIsRefused) {
  // A raw observer: the client's first bytes are a TLS handshake record, never a request.
  const std::string observer =
      "https://127.0.0.1:" + Env("VANTORELL_TLS_OBSERVER_PORT") + "/formmail.php";
  EXPECT_GE(PostForm(observer.c_str(), CrashFields(), nullptr), 1001);
  const std::string observed = Control("/observed");
  EXPECT_NE(observed.find("tls\n"), std::string::npos) << observed;
  EXPECT_EQ(observed.find("plain:"), std::string::npos) << observed;

  // A server whose certificate nobody vouches for is refused before anything is sent.
  HttpClient client;
  String response;
  EXPECT_EQ(client.Request(Secure("/formmail.php").c_str(), HTTP_POST,
                           BuildMultipartForm(CrashFields()), &response),
            kHttpConnectFailed);
  EXPECT_EQ(client.last_socket_error(), 12045);  // ERROR_INTERNET_INVALID_CA
  EXPECT_EQ(Control("/log").find("tls POST"), std::string::npos);
}

// In a process of its own (the internet API remembers a server's refused certificate for the
// life of the process): once the certificate is a trusted root of this throw-away prefix, the
// form goes through over TLS.
TEST_F(HttpClientTrustedTls, TheFormGoesThroughOnceTheCertificateIsTrusted) {
  String response;
  std::string der;
  {
    HANDLE file = CreateFileA(Env("VANTORELL_TLS_CERT").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8192];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &got, nullptr));
    CloseHandle(file);
    der.assign(buffer, got);
  }
  HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  ASSERT_NE(roots, nullptr);
  const bool added = CertAddEncodedCertificateToStore(
      roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(roots, 0);
  ASSERT_TRUE(added);
  HttpClient trusting;
  EXPECT_EQ(trusting.Request(Secure("/formmail.php").c_str(), HTTP_POST,
                             BuildMultipartForm(CrashFields()), &response),
            200)
      << "internet API error " << trusting.last_socket_error();
  EXPECT_EQ(Bytes(response), "accepted \xFC ?");
  // A relative redirect stays on TLS.
  response.Clear();
  HttpClient redirected;
  EXPECT_EQ(redirected.Request(Secure("/relative/a/b").c_str(), 0, "", &response), 200)
      << "internet API error " << redirected.last_socket_error();
  EXPECT_EQ(Bytes(response), "end");
  const std::string log = Control("/log");
  EXPECT_NE(log.find("tls POST /formmail.php\n"), std::string::npos) << log;
  EXPECT_NE(log.find("tls GET /relative/a/b\ntls GET /relative/a/c\ntls GET /chain/0\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace engine
