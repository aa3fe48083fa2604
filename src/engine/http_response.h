// Reading one HTTP/1.1 response from a connection: the status line, the headers and the body
// (chunked, of a given length, or up to the end of the connection). Pure: the bytes come from a
// ResponseSource, which the socket client implements over Windows Sockets and tests over texts.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "engine/http_message.h"

namespace engine {

// The progress callback of a request: a position, a status text ("Connecting...", ...) and the
// caller's value; returns true to cancel the request (1006).
using HttpProgress = bool (*)(int position, const char* status, void* context);

// The bytes of one connection as they arrive.
class ResponseSource {
 public:
  virtual ~ResponseSource() = default;
  // Result of Read besides a positive byte count.
  static constexpr int kClosed = 0;  // the peer closed the connection
  static constexpr int kReset = -1;  // the peer reset the connection
  // Any other negative value is the request's result code negated (-1001, -1006, -1007).
  //
  // Reads at most max (> 0) bytes into buffer, waiting for them as long as the source's limits
  // allow. expected is the number of body bytes the reader still waits for, -1 when unknown (for
  // the progress positions).
  virtual int Read(char* buffer, int max, int64_t expected) = 0;
  // The phase that the reader has reached (the position and status text it reported), for the
  // reports that the source makes while it waits.
  virtual void EnterPhase(int position, const char* status) {}
};

// One response as read.
struct HttpResponse {
  int status = 0;
  HeaderTable headers{kHeaderTableEntries};
  ContentType content_type;
  core::String body;
};

// The largest piece that one read asks for.
constexpr int kReceivePiece = 4096;

// Reads the response from source into *response. Reports "Receiving status..." (5,000),
// "Receiving headers..." (10,000) and "Downloading..." (12,000) through progress when one is
// given (a true answer cancels: 1006). Returns 0 when a whole response was read, 1002 for a
// status line without a blank, 1001 when the connection failed or ended before the body was
// complete (a reset ends a body read to the end of the connection successfully), or the source's
// own code (1006, 1007).
int ReadResponse(ResponseSource& source, HttpResponse* response, HttpProgress progress,
                 void* context);

}  // namespace engine
