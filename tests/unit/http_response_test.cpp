// Reading a response and running a request over scripted connections: pieces cut anywhere,
// chunked bodies, counted bodies, bodies up to the close or a reset, each failure code, the
// retry of a 500 answer and the redirect limit.
#include "engine/http_client.h"
#include "engine/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using core::String;

// Built from the length, so that a body is compared in full even if it contains a NUL.
std::string Bytes(const String& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

// A connection that hands out its text in pieces of a fixed size, then ends as told.
class ScriptedSource : public ResponseSource {
 public:
  // end is the code that Read returns once the text is used up: closed, reset, or a negated
  // failure code.
  ScriptedSource(std::string text, int piece, int end) : text_(std::move(text)), piece_(piece), end_(end) {}
  int Read(char* buffer, int max, int64_t) override {
    ++reads_;
    // The position stays at the end, so further reads keep returning the same end code.
    if (at_ == text_.size()) return end_;
    // The smallest of the three limits wins: with 10 bytes left, room for 4096 and a piece size of
    // 3, one read gives 3 bytes and the fourth gives the last one.
    const size_t n = std::min<size_t>({text_.size() - at_, static_cast<size_t>(max),
                                        static_cast<size_t>(piece_)});
    // copy adds no terminating NUL, so the reader has to go by the returned count.
    text_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<int>(n);
  }
  int reads() const { return reads_; }

 private:
  std::string text_;
  int piece_;
  int end_;
  size_t at_ = 0;
  int reads_ = 0;
};

// Holds what ReadResponse returned beside the response it filled, because a failure can leave a
// partly read response behind.
struct Outcome {
  int result;
  HttpResponse response;
};

void Read(const std::string& text, int piece, int end, Outcome* out) {
  // The source is new for each call, so every run reads the text from its start.
  ScriptedSource source(text, piece, end);
  out->result = ReadResponse(source, &out->response, nullptr, nullptr);
}

// Every piece size, so that no line or chunk boundary depends on how the bytes arrive.
const int kPieces[] = {1, 2, 3, 7, 4096};

// The two sizes 1a and 1A both mean 26 bytes, and the extension behind 3 must not reach the body.
// The chunk of size 0 ends the response, so the text after it is left out even when it arrives in
// the same piece.
TEST(HttpResponseTest, ChunkedBodiesInUpperAndLowerCaseHex) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n"
      "1A\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
      "3;ext=1\r\n123\r\n"
      "0\r\n\r\nNOT PART OF THE BODY";
  for (int piece : kPieces) {
    Outcome out;
    Read(answer, piece, ResponseSource::kClosed, &out);
    EXPECT_EQ(out.result, 0) << piece;
    EXPECT_EQ(out.response.status, 200);
    EXPECT_EQ(Bytes(out.response.body),
              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123") << piece;
  }
}

// Only the first 5 bytes after the blank line belong to the body; with the piece size 4096 the
// rest is already in the buffer and must still be left out.
TEST(HttpResponseTest, CountedBodyStopsAtItsLength) {
  const std::string answer =
      "HTTP/1.1 201 Created\r\nContent-Length: 5\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "\r\nhello, and more";
  for (int piece : kPieces) {
    Outcome out;
    Read(answer, piece, ResponseSource::kClosed, &out);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.response.status, 201);
    EXPECT_EQ(Bytes(out.response.body), "hello") << piece;
    EXPECT_TRUE(out.response.content_type.IsUtf8Text());
  }
}

TEST(HttpResponseTest, NoLengthReadsToTheCloseOrAReset) {
  // The header lines end in a bare LF here, which must work as well as CR LF, while the CR LF
  // inside the body has to stay as it is.
  const std::string answer = "HTTP/1.0 200 OK\nServer: old\n\nline one\r\nline two";
  // Without a length or chunks the end of the connection is the end of the body, so a reset counts
  // as success just like a close.
  for (int end : {ResponseSource::kClosed, ResponseSource::kReset}) {
    for (int piece : kPieces) {
      Outcome out;
      Read(answer, piece, end, &out);
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(Bytes(out.response.body), "line one\r\nline two") << piece;
      EXPECT_EQ(Bytes(HeaderValue(out.response.headers, "server")), "old");
    }
  }
}

// Whether an end is a failure depends on what was still owed: a close or reset is one before the
// headers are complete, inside a counted body or before the last chunk. A real error code fails
// even a body without a length, which a close would have completed. The codes are written as
// numbers, so a change to the constants shows up here.
TEST(HttpResponseTest, FailuresAndTheirCodes) {
  struct Case {
    const char* what;
    std::string text;
    int end;
    int result;
  } cases[] = {
      {"status line without a blank", "HTTP/1.1\r\n\r\n", ResponseSource::kClosed, 1002},
      {"closed before any status", "", ResponseSource::kClosed, 1001},
      {"reset before any status", "", ResponseSource::kReset, 1001},
      {"closed inside the status line", "HTTP/1.1 200", ResponseSource::kClosed, 1001},
      {"closed inside the headers", "HTTP/1.1 200 OK\r\nA: b\r\n", ResponseSource::kClosed, 1001},
      {"counted body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       ResponseSource::kClosed, 1001},
      {"counted body reset", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       ResponseSource::kReset, 1001},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
       ResponseSource::kClosed, 1001},
      {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
       ResponseSource::kReset, 1001},
      {"socket error", "HTTP/1.1 200 OK\r\n\r\nabc", -kHttpReceiveFailed, 1001},
      {"idle time-out", "HTTP/1.1 200 OK\r\n\r\nabc", -kHttpIdleTimeout, 1007},
      {"cancelled while waiting", "HTTP/1.1 200", -kHttpCancelled, 1006},
  };
  for (const auto& c : cases) {
    Outcome out;
    // Pieces of 3 bytes make the end come in a later read than the text before it, not together
    // with it.
    Read(c.text, 3, c.end, &out);
    EXPECT_EQ(out.result, c.result) << c.what;
  }
}

TEST(HttpResponseTest, ProgressPhasesAndCancellation) {
  // The progress function has no captures, since it is passed as a plain function; it reaches this
  // record through the context pointer instead.
  struct Log {
    std::vector<std::string> phases;
    std::string cancel_at;
  };
  auto progress = [](int position, const char* status, void* context) {
    Log* log = static_cast<Log*>(context);
    log->phases.push_back(std::to_string(position) + " " + status);
    // Returning true asks the reader to stop, so a phase cancels the run when its status equals
    // cancel_at.
    return log->cancel_at == status;
  };
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  {
    Log log;
    ScriptedSource source(answer, 4096, ResponseSource::kClosed);
    HttpResponse response;
    EXPECT_EQ(ReadResponse(source, &response, progress, &log), 0);
    // The whole answer arrives in one read, and still each phase is reported once and in order.
    EXPECT_EQ(log.phases, (std::vector<std::string>{"5000 Receiving status...",
                                                    "10000 Receiving headers...",
                                                    "12000 Downloading..."}));
  }
  for (const char* phase : {"Receiving status...", "Receiving headers...", "Downloading..."}) {
    Log log;
    log.cancel_at = phase;
    ScriptedSource source(answer, 4096, ResponseSource::kClosed);
    HttpResponse response;
    // Cancelling through the callback gives the same code as a source that ends with a cancelled
    // wait.
    EXPECT_EQ(ReadResponse(source, &response, progress, &log), kHttpCancelled) << phase;
    // Cuts off the number and the blank, so "5000 Receiving status..." leaves the status alone. It
    // being the last entry shows that no later phase was reported.
    EXPECT_EQ(log.phases.back().substr(log.phases.back().find(' ') + 1), phase);
  }
}

// A server per host: each exchange answers with the next scripted answer of its target.
class ScriptedExchange : public HttpExchange {
 public:
  // A result other than 0 stands for an exchange that failed before any response was read.
  struct Answer {
    int result;
    std::string text;  // read through ReadResponse when result is 0
  };
  // Must hold at least one answer before the first exchange, because back() is used when the list
  // runs out.
  std::vector<Answer> answers;
  std::vector<std::string> requests;  // host + path of each exchange, "https:" marked

  int Exchange(const HttpTarget& target, bool post, const String& header_and_body,
               HttpResponse* response) override {
    // Recorded before the answer is chosen, so a failing exchange is counted too. The text to send
    // is not recorded.
    requests.push_back(std::string(target.secure ? "https:" : "") + (post ? "POST " : "GET ") +
                       Bytes(target.host) + Bytes(target.path));
    const size_t n = requests.size() - 1;
    // When the list is used up, the last answer repeats; a request that runs too long then shows
    // in the number of requests and not as a read past the end.
    const Answer& answer = n < answers.size() ? answers[n] : answers.back();
    // The response is left untouched here, so what the caller finds in it after a failure comes
    // from RunHttpRequest.
    if (answer.result != 0) return answer.result;
    ScriptedSource source(answer.text, 4096, ResponseSource::kClosed);
    return ReadResponse(source, response, nullptr, nullptr);
  }
};

std::string Status(int code, const std::string& headers = "", const std::string& body = "") {
  // Content-Length is taken from the body, so ReadResponse stops exactly at its end. Extra headers
  // must bring their own CR LF: Status(302, "Location: /x\r\n") puts the blank line straight after
  // that header.
  return "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

TEST(HttpRequestRulesTest, A500IsRetriedOnceAndASecondOneReturned) {
  ScriptedExchange exchange;
  // The third answer would be a success; it is there to show that a second 500 does not lead to a
  // third attempt.
  exchange.answers = {{0, Status(500, "", "first")}, {0, Status(500, "", "second")},
                      {0, Status(200, "", "never")}};
  HttpResponse last;
  EXPECT_EQ(RunHttpRequest(exchange, "host/f.php", HTTP_POST, "", &last), 500);
  EXPECT_EQ(exchange.requests,
            (std::vector<std::string>{"POST host/f.php", "POST host/f.php"}));
  // The response belongs to the last exchange, with nothing left of the first body.
  EXPECT_EQ(Bytes(last.body), "second");

  ScriptedExchange recovers;
  recovers.answers = {{0, Status(500, "", "first")}, {0, Status(200, "", "ok")}};
  // The retry applies to a GET as well, and its answer becomes the result.
  EXPECT_EQ(RunHttpRequest(recovers, "host/f.php", 0, "", &last), 200);
  EXPECT_EQ(recovers.requests.size(), 2u);
  EXPECT_EQ(Bytes(last.body), "ok");
}

TEST(HttpRequestRulesTest, TenRedirectsAreFollowedAndTheEleventhReturned) {
  for (int hops : {9, 10, 11}) {
    ScriptedExchange exchange;
    for (int i = 0; i < hops; ++i) {
      // Statuses 302 and 301 take turns, so both must count towards the one limit. Answer i sends
      // the client to /hop(i+1), which makes the last address requested show how far it came.
      exchange.answers.push_back(
          {0, Status(i % 2 == 0 ? 302 : 301, "Location: /hop" + std::to_string(i + 1) + "\r\n")});
    }
    exchange.answers.push_back({0, Status(200, "", "arrived")});
    HttpResponse last;
    const int result = RunHttpRequest(exchange, "host/start", 0, "", &last);
    if (hops <= 10) {
      EXPECT_EQ(result, 200) << hops;
      // The first request comes on top of the redirects: 10 hops make 11 exchanges.
      EXPECT_EQ(exchange.requests.size(), static_cast<size_t>(hops + 1));
      EXPECT_EQ(exchange.requests.back(), "GET host/hop" + std::to_string(hops));
      EXPECT_EQ(Bytes(last.body), "arrived");
    } else {
      // Request 11 is for /hop10 and gets answer 10, an even index and so a 302. That would be the
      // eleventh redirect, so its status is returned and /hop11 is not requested.
      EXPECT_EQ(result, 302) << "the eleventh redirect's status (hop 11 answers 302)";
      EXPECT_EQ(exchange.requests.size(), 11u);
      EXPECT_EQ(exchange.requests.back(), "GET host/hop10");
    }
  }
}

TEST(HttpRequestRulesTest, FlagsAndLocationsDecideWhatIsFollowed) {
  struct Case {
    int status;
    unsigned flags;
    std::string headers;
    int result;
    size_t exchanges;
  } cases[] = {
      {302, HTTP_NO_FOLLOW_302, "Location: /x\r\n", 302, 1},
      {301, HTTP_NO_FOLLOW_301, "Location: /x\r\n", 301, 1},
      {302, HTTP_NO_FOLLOW_301, "Location: /x\r\n", 200, 2},
      {302, 0, "", 302, 1},  // a redirect without location ends with its status
  };
  for (const auto& c : cases) {
    ScriptedExchange exchange;
    // The second answer is 200, so result and exchange count together show whether the redirect
    // was followed; one that is not followed ends the request with its own status.
    exchange.answers = {{0, Status(c.status, c.headers)}, {0, Status(200)}};
    HttpResponse last;
    EXPECT_EQ(RunHttpRequest(exchange, "host/a", c.flags, "", &last), c.result);
    EXPECT_EQ(exchange.requests.size(), c.exchanges);
  }
}

TEST(HttpRequestRulesTest, APostIsCarriedOnlyToItsOwnEndpoint) {
  struct Case {
    const char* address;
    const char* location;
    unsigned flags;
    int result;
    size_t exchanges;
  } cases[] = {
      {"host/a", "/b", HTTP_POST, 200, 2},
      {"host:8080/a", "http://HOST:8080/b", HTTP_POST, 200, 2},
      {"https://host/a", "https://host/b", HTTP_POST, 200, 2},
      {"http://host/a", "https://host:443/b", 0, 200, 2},
      // Elsewhere: the report is not handed on.
      {"host/a", "http://other/b", HTTP_POST, 302, 1},
      {"host/a", "http://host:8080/b", HTTP_POST, 302, 1},
      {"https://host/a", "http://host:443/b", HTTP_POST, 302, 1},
      {"https://host/a", "https://other/b", HTTP_POST, 302, 1},
      // Without a text to protect, a GET goes where it is sent.
      {"host/a", "http://other/b", 0, 200, 2},
      {"https://host/a", "http://host/b", 0, 200, 2},
  };
  for (const auto& c : cases) {
    ScriptedExchange exchange;
    exchange.answers = {{0, Status(302, std::string("Location: ") + c.location + "\r\n")},
                        {0, Status(200)}};
    HttpResponse last;
    EXPECT_EQ(RunHttpRequest(exchange, c.address, c.flags, "", &last), c.result)
        << c.address << " -> " << c.location;
    EXPECT_EQ(exchange.requests.size(), c.exchanges) << c.address << " -> " << c.location;
  }
}

TEST(HttpRequestRulesTest, ARelativeRedirectKeepsTlsAndFailuresEndTheRequest) {
  ScriptedExchange exchange;
  exchange.answers = {{0, Status(302, "Location: next\r\n")}, {0, Status(200)}};
  HttpResponse last;
  EXPECT_EQ(RunHttpRequest(exchange, "https://host/dir/a", HTTP_POST, "", &last), 200);
  // The method stays POST after a 302, and "next" replaces only "a" in the path, with TLS kept.
  EXPECT_EQ(exchange.requests,
            (std::vector<std::string>{"https:POST host/dir/a", "https:POST host/dir/next"}));

  ScriptedExchange failing;
  failing.answers = {{0, Status(302, "Location: http://gone/x\r\n")}, {kHttpHostNotFound, ""}};
  // A failure code from an exchange is returned as it is, without the retry that a 500 gets.
  EXPECT_EQ(RunHttpRequest(failing, "host/a", 0, "", &last), kHttpHostNotFound);
  EXPECT_EQ(failing.requests.back(), "GET gone/x");
  // The failed exchange does not fill the response, so neither the 302 before it nor the 200 of
  // the earlier request may still be in there.
  EXPECT_EQ(last.status, 0);

  ScriptedExchange none;
  none.answers = {{0, Status(200)}};
  EXPECT_EQ(RunHttpRequest(none, "  http:// ", 0, "", &last), kHttpNoAddress);
  // An address without a host is refused before any exchange is made; the scripted 200 would
  // otherwise have been returned.
  EXPECT_TRUE(none.requests.empty());
}

}  // namespace
}  // namespace engine
