// The form post's client on Windows: a TCP exchange over Windows Sockets 1.1 (wsock32.dll, bound
// at run time from the system folder) and a TLS exchange through the system's internet API for
// "https:" addresses, under the request rules of http_client.h.
#include "engine/http.h"

#include "core/win32.h"
// After the one way into <windows.h>; the functions themselves are bound at run time.
#include <winsock2.h>

#include "core/fatal.h"
#include "core/system_library.h"
#include "engine/http_client.h"
#include "engine/internet_api_win32.h"

namespace engine {
namespace {

// Windows Sockets 1.1, bound once per process and started with WSAStartup(1.1).
struct SocketApi {
  // The pointer types are taken from the declarations in winsock2.h. decltype does not evaluate
  // its operand, so naming the functions here creates no import of them.
  decltype(&::WSAStartup) WSAStartup = nullptr;
  decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
  decltype(&::socket) socket = nullptr;
  decltype(&::connect) connect = nullptr;
  decltype(&::send) send = nullptr;
  decltype(&::recv) recv = nullptr;
  decltype(&::shutdown) shutdown = nullptr;
  decltype(&::closesocket) closesocket = nullptr;
  decltype(&::gethostbyname) gethostbyname = nullptr;
  decltype(&::ioctlsocket) ioctlsocket = nullptr;
  // True once all functions are bound and WSAStartup has succeeded. SocketExchange tests this
  // before it calls through the table; when it is false the request ends with 1009.
  bool started = false;
};

SocketApi BindSockets() {
  SocketApi api;
  HMODULE module = core::LoadSystemLibrary("wsock32.dll");
  if (module == nullptr) return api;
  api.WSAStartup = core::FindProc<decltype(api.WSAStartup)>(module, "WSAStartup");
  api.WSAGetLastError = core::FindProc<decltype(api.WSAGetLastError)>(module, "WSAGetLastError");
  api.socket = core::FindProc<decltype(api.socket)>(module, "socket");
  api.connect = core::FindProc<decltype(api.connect)>(module, "connect");
  api.send = core::FindProc<decltype(api.send)>(module, "send");
  api.recv = core::FindProc<decltype(api.recv)>(module, "recv");
  api.shutdown = core::FindProc<decltype(api.shutdown)>(module, "shutdown");
  api.closesocket = core::FindProc<decltype(api.closesocket)>(module, "closesocket");
  api.gethostbyname = core::FindProc<decltype(api.gethostbyname)>(module, "gethostbyname");
  api.ioctlsocket = core::FindProc<decltype(api.ioctlsocket)>(module, "ioctlsocket");
  // A table with one function missing is treated like a missing library: started stays false, so
  // callers need to test one flag and not ten pointers.
  if (api.WSAStartup == nullptr || api.WSAGetLastError == nullptr || api.socket == nullptr ||
      api.connect == nullptr || api.send == nullptr || api.recv == nullptr ||
      api.shutdown == nullptr || api.closesocket == nullptr || api.gethostbyname == nullptr ||
      api.ioctlsocket == nullptr) {
    return api;
  }
  WSADATA data;
  api.started = api.WSAStartup(MAKEWORD(1, 1), &data) == 0;
  return api;
}

// Binds on first use and returns the same table from then on. A failed binding is also final:
// started stays false for the rest of the process.
const SocketApi& Sockets() {
  static volatile LONG state = 0;  // 0 unbound, 1 binding, 2 bound
  static SocketApi api;
  // The one thread that changes state from 0 to 1 does the binding. Others wait below until state
  // is 2, which is set after the table is filled, so none of them sees it half written.
  if (InterlockedCompareExchange(&state, 1, 0) == 0) {
    api = BindSockets();
    InterlockedExchange(&state, 2);
  }
  while (state != 2) Sleep(1);
  return api;
}

// A connected socket, shut down both ways and closed when it goes.
class Connection {
 public:
  Connection() = default;
  // Runs on every way out of SocketExchange::Exchange, including cancelled and failed ones. An
  // object that never got a socket holds INVALID_SOCKET and makes no call.
  ~Connection() {
    if (socket_ != INVALID_SOCKET) {
      Sockets().shutdown(socket_, SD_BOTH);
      Sockets().closesocket(socket_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // For storing a new socket into the object, which then owns it. A socket already held would be
  // overwritten without being closed, so this is for an empty object.
  SOCKET* Receive() { return &socket_; }
  SOCKET Get() const { return socket_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

// Without a callback nothing can cancel, so the answer is false.
bool Report(HttpProgress progress, void* context, int position, const char* status) {
  return progress != nullptr && progress(position, status, context);
}

}  // namespace

// The bytes of a connected, non-blocking socket: each read waits with growing sleeps up to the
// poll time, then the reader sleeps and tries again until nothing has come for the idle limit.
class SocketSource : public ResponseSource {
 public:
  // The idle time counts from here until the first bytes arrive. Afterwards it counts from the
  // last received piece, across separate calls of Read.
  SocketSource(SOCKET socket, HttpClient& client, HttpProgress progress, void* context)
      : socket_(socket), client_(client), progress_(progress), context_(context),
        last_data_(GetTickCount()) {}

  int Read(char* buffer, int max, int64_t expected) override {
    const SocketApi& api = Sockets();
    for (;;) {
      // Tick counts are compared by unsigned subtraction, which stays right when the 32-bit
      // counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
      const DWORD attempt_start = GetTickCount();
      // With a poll time of 20 ms the first round sleeps 10 ms, then 15 ms, and then ends, since
      // about 25 ms have passed. Sleep can take longer, so the times are lower bounds.
      DWORD sleep_ms = 10;
      for (;;) {
        const int got = api.recv(socket_, buffer, max, 0);
        if (got > 0) {
          last_data_ = GetTickCount();
          received_ += got;
          return got;
        }
        if (got == 0) return kClosed;
        const int error = api.WSAGetLastError();
        // Kept apart from the other errors because LineReader::ReadToEnd takes a reset as the end
        // of a body that has no length.
        if (error == WSAECONNRESET) return kReset;
        // On a non-blocking socket WSAEWOULDBLOCK means that no data is there yet. Other errors
        // end the read, and the code is negated so that ReadResponse can tell it from a byte
        // count.
        if (error != WSAEWOULDBLOCK) {
          client_.last_socket_error_ = error;
          return -kHttpReceiveFailed;
        }
        if (GetTickCount() - attempt_start >= static_cast<DWORD>(HttpClient::kResponsePollMs)) {
          break;
        }
        Sleep(sleep_ms);
        if (sleep_ms < 60) sleep_ms += 5;
      }
      const DWORD idle = GetTickCount() - last_data_;
      if (idle >= static_cast<DWORD>(client_.idle_limit_ms_)) return -kHttpIdleTimeout;
      // Within the phase's report: the position grows with the bytes when the length is known,
      // else with the time waited.
      const int growth = expected > 0 ? static_cast<int>(received_ * 1000 / (received_ + expected))
                                      : static_cast<int>(idle / 100);
      // With 3000 bytes received and 1000 expected, growth is 3000 * 1000 / 4000 = 750, reported
      // as 12750 while downloading. The callback runs between poll rounds, not after received
      // data, so a cancel takes effect when the connection pauses.
      if (progress_ != nullptr && progress_(phase_position_ + growth, phase_status_, context_)) {
        return -kHttpCancelled;
      }
      Sleep(20);
    }
  }

  // Keeps the pointer and not a copy of the text, so status has to outlive the source.
  // ReadResponse passes string literals.
  void EnterPhase(int position, const char* status) override {
    phase_position_ = position;
    phase_status_ = status;
  }

 private:
  SOCKET socket_;
  HttpClient& client_;
  int phase_position_ = 5000;
  const char* phase_status_ = "Receiving status...";
  HttpProgress progress_;
  void* context_;
  DWORD last_data_;
  // Counts all bytes of the answer, status line and headers included, not just the body.
  int64_t received_ = 0;
};

// A plain exchange: resolve, connect, send, read.
class SocketExchange : public HttpExchange {
 public:
  explicit SocketExchange(HttpClient& client) : client_(client) {}

  int Exchange(const HttpTarget& target, bool post, const core::String& header_and_body,
               HttpResponse* response) override {
    const SocketApi& api = Sockets();
    HttpProgress progress = client_.progress_;
    void* context = client_.progress_context_;
    if (Report(progress, context, 0, "Connecting...")) return kHttpCancelled;
    // Comes after the first report, so a cancel at "Connecting..." gives 1006 even where Windows
    // Sockets could not be started.
    if (!api.started) return kHttpNoSocket;

    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    // Swaps the two bytes into network order on the little-endian machine: port 80 is 0x0050 and
    // becomes 0x5000, port 8080 is 0x1F90 and becomes 0x901F.
    peer.sin_port = static_cast<u_short>(((target.port & 0xFF) << 8) | ((target.port >> 8) & 0xFF));
    if (client_.address_ != 0) {
      peer.sin_addr.s_addr = client_.address_;
    } else {
      const hostent* host = api.gethostbyname(target.host_name.Text());
      if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) {
        client_.last_socket_error_ = api.WSAGetLastError();
        return kHttpHostNotFound;
      }
      // The hostent belongs to Windows Sockets and a later call may overwrite it, so the address
      // is copied out at once. The first address of the list is the one tried.
      memcpy(&peer.sin_addr, host->h_addr_list[0], sizeof(peer.sin_addr));
    }
    // Declared before the socket is made, so that each return below closes it.
    Connection connection;
    *connection.Receive() = api.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connection.Get() == INVALID_SOCKET) {
      client_.last_socket_error_ = api.WSAGetLastError();
      return kHttpNoSocket;
    }
    const sockaddr* peer_address = reinterpret_cast<const sockaddr*>(&peer);
    // The socket is still blocking here: the wait is the system's own connect timeout, and neither
    // the idle limit nor the progress callback can end it.
    if (api.connect(connection.Get(), peer_address, sizeof(peer)) != 0) {
      client_.last_socket_error_ = api.WSAGetLastError();
      return kHttpConnectFailed;
    }
    if (Report(progress, context, 100, "Querying...")) return kHttpCancelled;
    const core::String request = BuildRequestText(post, target, header_and_body);
    for (int sent = 0; sent < request.Length();) {
      // send may take fewer bytes than it was given, so the loop goes on from the first unsent
      // one.
      const int n = api.send(connection.Get(), request.Text() + sent, request.Length() - sent, 0);
      if (n == SOCKET_ERROR) {
        client_.last_socket_error_ = api.WSAGetLastError();
        // The code is 1004, as for an empty address. last_socket_error() tells the two apart: it
        // is set here and stays 0 for an address that cannot be read.
        return kHttpNoAddress;
      }
      sent += n;
    }
    // Switched after sending, because the send loop treats every SOCKET_ERROR as final and would
    // fail on WSAEWOULDBLOCK. SocketSource needs the switch: a blocking recv would keep it from
    // checking the idle limit and the callback.
    u_long non_blocking = 1;
    api.ioctlsocket(connection.Get(), FIONBIO, &non_blocking);
    SocketSource source(connection.Get(), client_, progress, context);
    return ReadResponse(source, response, progress, context);
  }

 private:
  HttpClient& client_;
};

// A TLS exchange through the internet API, with its certificate checks: the answer's status,
// headers and (already de-chunked) body. Redirects are left to the request rules.
class InternetExchange : public HttpExchange {
 public:
  explicit InternetExchange(HttpClient& client) : client_(client) {}

  int Exchange(const HttpTarget& target, bool post, const core::String& header_and_body,
               HttpResponse* response) override {
    HttpProgress progress = client_.progress_;
    void* context = client_.progress_context_;
    if (Report(progress, context, 0, "Connecting...")) return kHttpCancelled;
    const InternetApi& api = Internet();
    if (!api.available) return kHttpNoSocket;
    // The access type takes the proxy settings from the system's configuration. The three handles
    // are destroyed in reverse order, the request before its connection and the session last.
    InternetHandle session(api.InternetOpenA(core::ApplicationName(),
                                             INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.IsValid()) return Failed(kHttpNoSocket);
    // The calls below block and leave no room for polling as in SocketSource, so the idle limit is
    // handed to the session before a connection is opened on it.
    SetInternetTimeouts(session.Get(), static_cast<DWORD>(client_.idle_limit_ms_));
    InternetHandle connection(api.InternetConnectA(
        session.Get(), target.host_name.Text(), static_cast<INTERNET_PORT>(target.port), nullptr,
        nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.IsValid()) return Failed(kHttpConnectFailed);
    // Without NO_AUTO_REDIRECT the API would follow a 301 or 302 itself, past the caller's flags,
    // the redirect limit and the endpoint check for a POST in RunHttpRequest. RELOAD fetches from
    // the server and not from the cache.
    const DWORD flags = INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                        INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
    InternetHandle request(api.HttpOpenRequestA(connection.Get(), post ? "POST" : "GET",
                                                target.path.Text(), "HTTP/1.1", nullptr, nullptr,
                                                flags, 0));
    if (!request.IsValid()) return Failed(kHttpConnectFailed);

    if (Report(progress, context, 100, "Querying...")) return kHttpCancelled;
    // The caller's text is header lines, an empty line and the body; the internet API writes
    // the Host line and the body's length itself.
    core::String headers = header_and_body;
    core::String body;
    // In "A: 1\r\n\r\nxy" the match is at 4: the body starts at 8, and the headers are cut at 6,
    // which keeps the line break of the last one. The body is taken first, since the cut removes
    // it. Text without an empty line is all headers.
    const int end = headers.Find("\r\n\r\n");
    if (end >= 0) {
      body = headers.Mid(end + 4);
      headers.DeleteFrom(end + 2);
    }
    headers = WithoutHeader(headers, "content-length");
    if (!api.HttpSendRequestA(request.Get(), headers.IsEmpty() ? nullptr : headers.Text(),
                              static_cast<DWORD>(headers.Length()),
                              body.IsEmpty() ? nullptr : const_cast<char*>(body.Text()),
                              static_cast<DWORD>(body.Length()))) {
      // Read before other calls can change it. A failed lookup and a timeout get the same codes as
      // over a plain socket; the rest, certificate errors among them, become 1005.
      const DWORD error = GetLastError();
      client_.last_socket_error_ = static_cast<int>(error);
      if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) return kHttpHostNotFound;
      if (error == ERROR_INTERNET_TIMEOUT) return kHttpIdleTimeout;
      return kHttpConnectFailed;
    }

    if (Report(progress, context, 5000, "Receiving status...")) return kHttpCancelled;
    // With HTTP_QUERY_FLAG_NUMBER the status is written as a DWORD and not as text, so size has to
    // hold the size of that DWORD.
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!api.HttpQueryInfoA(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                            &status, &size, nullptr)) {
      return Failed(kHttpBadStatusLine);
    }
    response->status = static_cast<int>(status);
    if (Report(progress, context, 10000, "Receiving headers...")) return kHttpCancelled;
    // Has no result: headers that cannot be read leave the table empty and the body is still read.
    // A redirect then has no location and ends with its own status.
    ReadHeaders(request.Get(), response);

    if (Report(progress, context, 12000, "Downloading...")) return kHttpCancelled;
    char piece[kReceivePiece];
    for (;;) {
      DWORD got = 0;
      if (!api.InternetReadFile(request.Get(), piece, sizeof(piece), &got)) {
        const DWORD error = GetLastError();
        client_.last_socket_error_ = static_cast<int>(error);
        return error == ERROR_INTERNET_TIMEOUT ? kHttpIdleTimeout : kHttpReceiveFailed;
      }
      // A successful read of 0 bytes is the end of the answer; a failure is reported by the return
      // value.
      if (got == 0) break;
      response->body.Append(piece, static_cast<int>(got));
      if (Report(progress, context, 12000, "Downloading...")) return kHttpCancelled;
    }
    response->content_type = ParseContentType(HeaderValue(response->headers, "content-type"));
    return 0;
  }

 private:
  // Has to follow the failing call directly, because another system call in between could replace
  // the error that it records.
  int Failed(int code) {
    client_.last_socket_error_ = static_cast<int>(GetLastError());
    return code;
  }

  // The header lines without those of the name (compared case-insensitively).
  static core::String WithoutHeader(const core::String& headers, const char* name) {
    core::String kept;
    core::Vector<core::String> lines;
    // Splitting at LF and trimming CR accepts both line endings; the kept lines are joined again
    // with CR-LF. Empty lines are dropped, as one in the middle would end the headers early.
    headers.Split("\n", 0, lines);
    for (int i = 0; i < lines.Count(); ++i) {
      core::String line = lines[i];
      line.TrimRight("\r");
      const int colon = line.FindChar(':');
      core::String line_name = colon >= 0 ? line.Left(colon) : line;
      line_name.Trim();
      if (line.IsEmpty() || line_name.EqualsNoCase(name)) continue;
      kept.Append(line);
      kept.Append("\r\n");
    }
    return kept;
  }

  void ReadHeaders(HINTERNET request, HttpResponse* response) {
    const InternetApi& api = Internet();
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; it stores the needed size. A size
    // still at 0 means that there is nothing to fetch.
    api.HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0) return;
    core::String raw;
    raw.SetLength(static_cast<int>(size));
    if (!api.HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.Data(), &size, nullptr)) {
      return;
    }
    // After success size is the length without the terminating null, which the size of the first
    // call included, so the text is cut to it.
    raw.SetLength(static_cast<int>(size));
    core::Vector<core::String> lines;
    raw.Split("\n", 0, lines);
    for (int i = 1; i < lines.Count(); ++i) {  // the first line is the status line
      core::String line = lines[i];
      line.TrimRight("\r");
      if (!line.IsEmpty()) AddHeaderLine(line, &response->headers);
    }
  }

  HttpClient& client_;
};

namespace {

// Sends plain targets over a socket and "https:" ones over TLS.
class ClientExchange : public HttpExchange {
 public:
  // Both exchanges are made for each request but just refer to the client; a connection is opened
  // when Exchange is called.
  explicit ClientExchange(HttpClient& client) : plain_(client), secure_(client) {}
  int Exchange(const HttpTarget& target, bool post, const core::String& header_and_body,
               HttpResponse* response) override {
    // Chosen for each target and not once per request, so a GET that is redirected from "http:" to
    // "https:" changes from the socket to TLS on the way.
    return target.secure ? secure_.Exchange(target, post, header_and_body, response)
                         : plain_.Exchange(target, post, header_and_body, response);
  }

 private:
  SocketExchange plain_;
  InternetExchange secure_;
};

// The UTF-8 text in the system code page, '?' for characters that it cannot show.
core::String FromUtf8(const core::String& text) {
  if (text.IsEmpty()) return text;
  // Asks for the number of UTF-16 units. The length is passed explicitly, so no terminating null
  // is counted. If a conversion fails, the text is returned as it came.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.Text(), text.Length(), nullptr, 0);
  if (wide <= 0) return text;
  core::String units;
  // The string serves as a byte buffer for wchar_t, which has two bytes on Windows. A euro sign is
  // 3 bytes in UTF-8, one unit and so 2 bytes here, and 1 byte in code page 1252.
  units.SetLength(wide * 2);
  MultiByteToWideChar(CP_UTF8, 0, text.Text(), text.Length(),
                      reinterpret_cast<wchar_t*>(units.Data()), wide);
  const wchar_t* source = reinterpret_cast<const wchar_t*>(units.Text());
  // WC_NO_BEST_FIT_CHARS makes a character missing from the code page a '?'; otherwise the system
  // could put a similar-looking one in its place.
  const int narrow =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, wide, nullptr, 0, "?", nullptr);
  if (narrow <= 0) return text;
  core::String result;
  result.SetLength(narrow);
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, wide, result.Data(), narrow, "?",
                      nullptr);
  return result;
}

}  // namespace

int HttpClient::Request(const core::String& address, unsigned flags,
                        const core::String& header_and_body, core::String* response) {
  last_socket_error_ = 0;
  ClientExchange exchange(*this);
  // RunHttpRequest empties last_ before it fills it, so nothing of an earlier request remains
  // there.
  const int result = RunHttpRequest(exchange, address, flags, header_and_body, &last_);
  // The body is appended whatever the status, so the text of a 404 page arrives too. When a client
  // code is returned, last_ is empty and *response stays as it was.
  if (response != nullptr && !last_.body.IsEmpty()) {
    response->Append(last_.content_type.IsUtf8Text() ? FromUtf8(last_.body) : last_.body);
  }
  return result;
}

int HttpRequest(const core::String& address, unsigned flags, const core::String& header_and_body,
                core::String* response) {
  // The client ends with this call, and with it the socket error and the headers. A caller that
  // needs them has to use its own HttpClient.
  HttpClient client;
  return client.Request(address, flags, header_and_body, response);
}

int PostForm(const core::String& address, const core::Vector<FormField>& fields,
             core::String* response) {
  // The form text already has its header lines, the empty line and the body. The socket path sends
  // it as it is, and the TLS path splits it again at the empty line.
  return HttpRequest(address, HTTP_POST, BuildMultipartForm(fields), response);
}

}  // namespace engine
