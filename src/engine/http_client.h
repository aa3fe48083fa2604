// The request rules of the form post's client, over any connection: the address, the retry of a
// 500 answer and the redirects. Pure: the Win32 client supplies the exchange (Windows Sockets for
// plain addresses, the system's internet API for "https:").
#pragma once

#include "core/string.h"
#include "engine/http_message.h"
#include "engine/http_response.h"

namespace engine {

// One exchange with a server: connect, send the request and read the whole answer.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  // Sends the request for target (method by post, the caller's header-and-body text) and reads
  // the answer into *response (a fresh record). 0 when an answer was read, else the request's
  // code (1001, 1002, 1005 to 1009).
  virtual int Exchange(const HttpTarget& target, bool post, const core::String& header_and_body,
                       HttpResponse* response) = 0;
};

// Runs one request: reads the address (1004 when empty), exchanges, repeats an exchange once
// when its answer is 500, and follows up to kMaxRedirects redirects as the flags allow (a redirect
// without "location" ends with its status). A POST's text (the crash report, with the user's
// e-mail address and comments) goes only to the endpoint it was addressed to: a redirect to
// another host or port, or from TLS to plain text, ends the request with the redirect's status.
// Returns the last answer's status or the first failing exchange's code; *last holds the answer
// whose status is returned (empty otherwise).
int RunHttpRequest(HttpExchange& exchange, const core::String& address, unsigned flags,
                   const core::String& header_and_body, HttpResponse* last);

}  // namespace engine
