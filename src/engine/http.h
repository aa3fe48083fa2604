// The HTTP/1.1 client of the form post that the crash report sends to its maker's form-mail
// endpoint: plain addresses over Windows Sockets, "https:" addresses over TLS through the
// system's internet API (with its certificate checks).
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"
#include "engine/http_message.h"
#include "engine/http_response.h"

namespace engine {

#ifdef _WIN32
// One request at a time, with its limits. A plain address goes over a TCP socket to port 80 (or
// the host part's ":port"); an "https:" address over TLS to port 443 (or its ":port").
class HttpClient {
 public:
  static constexpr int kDefaultIdleLimitMs = 60000;
  static constexpr int kResponsePollMs = 20;

  // Sends the request (HTTP_ flags) and appends the body of the answer whose status is returned
  // to *response when one is given (a "text" answer in UTF-8 converted to the system code page,
  // '?' for what it cannot show). Returns the HTTP status or the client's code (1001-1009).
  int Request(const core::String& address, unsigned flags, const core::String& header_and_body,
              core::String* response);

  // The longest time without received data before a request ends with 1007.
  void set_idle_limit_ms(int ms) { idle_limit_ms_ = ms; }
  int idle_limit_ms() const { return idle_limit_ms_; }
  // Called with a position, a status text and context while connecting, sending and receiving;
  // a true answer cancels the request (1006).
  void set_progress(HttpProgress progress, void* context) {
    progress_ = progress;
    progress_context_ = context;
  }
  // An IPv4 address (network byte order) that replaces the lookup of the host name; 0 looks the
  // name up.
  void set_address(uint32_t ipv4) { address_ = ipv4; }
  // The Windows Sockets (or, over TLS, the internet API's) error of the last failure; 0 if none.
  int last_socket_error() const { return last_socket_error_; }
  // The headers and content type of the last answer.
  const HttpResponse& last_response() const { return last_; }

 private:
  friend class SocketSource;
  friend class SocketExchange;
  friend class InternetExchange;

  int idle_limit_ms_ = kDefaultIdleLimitMs;
  HttpProgress progress_ = nullptr;
  void* progress_context_ = nullptr;
  uint32_t address_ = 0;
  int last_socket_error_ = 0;
  HttpResponse last_;
};

// One request with a client of default limits: HttpClient::Request.
int HttpRequest(const core::String& address, unsigned flags, const core::String& header_and_body,
                core::String* response);

// Posts the fields as a multipart form to the address and appends the answer's body to
// *response when one is given. Returns the HTTP status, or one of the client's codes
// (1001-1009) when no status was received.
int PostForm(const core::String& address, const core::Vector<FormField>& fields,
             core::String* response);
#endif

}  // namespace engine
