// Reading one response: lines, headers, chunks, a counted body or one up to the close.
#include "engine/http_response.h"

#include <algorithm>

namespace engine {
namespace {

// A buffer over the source: lines and counted runs of bytes.
class LineReader {
 public:
  explicit LineReader(ResponseSource& source) : source_(source) {}

  // One line without its LF and CR; 0, or a negative read result when the connection ended
  // (kClosed, kReset) or failed before the line's end.
  int ReadLine(core::String* line) {
    line->Clear();
    for (;;) {
      const int lf = buffered_.FindChar('\n', start_);
      if (lf >= 0) {
        line->Assign(buffered_.Text() + start_, lf - start_);
        if (line->EndsWith('\r')) line->DeleteLast(1);
        start_ = lf + 1;
        return 1;
      }
      const int got = Fill(-1);
      if (got <= 0) return got == 0 ? ResponseSource::kClosed : got;
    }
  }

  // Appends exactly count bytes to *out; 1 when all arrived, else the read result that ended it.
  int ReadCount(int64_t count, core::String* out) {
    while (count > 0) {
      if (start_ == buffered_.Length()) {
        const int got = Fill(count);
        if (got <= 0) return got;
      }
      const int take = static_cast<int>(std::min<int64_t>(count, buffered_.Length() - start_));
      out->Append(buffered_.Text() + start_, take);
      start_ += take;
      count -= take;
    }
    return 1;
  }

  // Appends everything up to the end of the connection; 1 at a close or reset, else the code.
  int ReadToEnd(core::String* out) {
    for (;;) {
      if (start_ < buffered_.Length()) {
        out->Append(buffered_.Text() + start_, buffered_.Length() - start_);
        start_ = buffered_.Length();
      }
      const int got = Fill(-1);
      if (got == ResponseSource::kClosed || got == ResponseSource::kReset) return 1;
      if (got < 0) return got;
    }
  }

 private:
  // Reads one piece behind what is buffered (dropping what was consumed); the read's result.
  int Fill(int64_t expected) {
    if (start_ > 0) {
      buffered_.Delete(0, start_);
      start_ = 0;
    }
    char piece[kReceivePiece];
    const int got = source_.Read(piece, kReceivePiece, expected);
    if (got > 0) buffered_.Append(piece, got);
    return got;
  }

  ResponseSource& source_;
  core::String buffered_;
  int start_ = 0;
};

// The request's code for a read that ended a line or a counted run early.
int Failure(int read_result) {
  return read_result < ResponseSource::kReset ? -read_result : kHttpReceiveFailed;
}

bool Cancelled(ResponseSource& source, HttpProgress progress, int position, const char* status,
               void* context) {
  source.EnterPhase(position, status);
  return progress != nullptr && progress(position, status, context);
}

}  // namespace

int ReadResponse(ResponseSource& source, HttpResponse* response, HttpProgress progress,
                 void* context) {
  LineReader reader(source);
  core::String line;

  if (Cancelled(source, progress, 5000, "Receiving status...", context)) return kHttpCancelled;
  int result = reader.ReadLine(&line);
  if (result <= 0) return Failure(result);
  const int status = ParseStatusLine(line);
  if (status < 0) return kHttpBadStatusLine;
  response->status = status;

  if (Cancelled(source, progress, 10000, "Receiving headers...", context)) return kHttpCancelled;
  for (;;) {
    result = reader.ReadLine(&line);
    if (result <= 0) return Failure(result);
    if (line.IsEmpty()) break;
    AddHeaderLine(line, &response->headers);
  }

  if (Cancelled(source, progress, 12000, "Downloading...", context)) return kHttpCancelled;
  if (IsChunked(response->headers)) {
    for (;;) {
      result = reader.ReadLine(&line);
      if (result <= 0) return Failure(result);
      const int64_t size = ParseChunkSize(line);
      if (size == 0) break;
      result = reader.ReadCount(size, &response->body);
      if (result <= 0) return Failure(result);
      result = reader.ReadLine(&line);  // the chunk's line break
      if (result <= 0) return Failure(result);
    }
  } else {
    const int64_t length = ContentLength(response->headers);
    result = length >= 0 ? reader.ReadCount(length, &response->body)
                         : reader.ReadToEnd(&response->body);
    if (result <= 0) return Failure(result);
  }
  response->content_type = ParseContentType(HeaderValue(response->headers, "content-type"));
  return 0;
}

}  // namespace engine
