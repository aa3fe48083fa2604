// Fuzz target: the form post's response reader and request rules over arbitrary server bytes.
// A crash report may be posted to a server that answers anything; the first input byte chooses
// the size of the pieces in which the answer arrives and how the connection ends, the rest is
// the answer. The same answer is then given to every exchange of a whole request, so that the
// redirect, retry and content-type paths meet it too. Every input must end without crashing,
// hanging or reading outside it, with a result the client can return.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/string.h"
#include "engine/http_client.h"
#include "engine/http_response.h"

namespace {

class FuzzSource : public engine::ResponseSource {
 public:
  FuzzSource(const uint8_t* data, size_t size, int piece, int end)
      : data_(data), size_(size), piece_(piece), end_(end) {}
  int Read(char* buffer, int max, int64_t) override {
    if (at_ == size_) return end_;
    size_t n = size_ - at_;
    if (n > static_cast<size_t>(max)) n = static_cast<size_t>(max);
    if (n > static_cast<size_t>(piece_)) n = static_cast<size_t>(piece_);
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  int piece_;
  int end_;
  size_t at_ = 0;
};

class FuzzExchange : public engine::HttpExchange {
 public:
  FuzzExchange(const uint8_t* data, size_t size, int piece, int end)
      : data_(data), size_(size), piece_(piece), end_(end) {}
  int Exchange(const engine::HttpTarget& target, bool, const core::String&,
               engine::HttpResponse* response) override {
    if (target.host_name.IsEmpty() || !target.path.StartsWith('/')) std::abort();
    ++exchanges;
    FuzzSource source(data_, size_, piece_, end_);
    return engine::ReadResponse(source, response, nullptr, nullptr);
  }
  int exchanges = 0;

 private:
  const uint8_t* data_;
  size_t size_;
  int piece_;
  int end_;
};

bool Known(int result) {
  return result == 0 || result == engine::kHttpReceiveFailed ||
         result == engine::kHttpBadStatusLine || result == engine::kHttpCancelled ||
         result == engine::kHttpIdleTimeout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const int piece = 1 + (data[0] & 0x3F) * 64;
  static const int kEnds[] = {engine::ResponseSource::kClosed, engine::ResponseSource::kReset,
                              -engine::kHttpReceiveFailed, -engine::kHttpIdleTimeout};
  const int end = kEnds[(data[0] >> 6) & 3];
  ++data;
  --size;

  FuzzSource source(data, size, piece, end);
  engine::HttpResponse response;
  const int result = engine::ReadResponse(source, &response, nullptr, nullptr);
  if (!Known(result)) std::abort();
  if (response.body.Length() > static_cast<int>(size)) std::abort();

  FuzzExchange exchange(data, size, piece, end);
  engine::HttpResponse last;
  const int status = engine::RunHttpRequest(exchange, "fuzz.example/start", engine::HTTP_POST,
                                            "", &last);
  // At most the first attempt, its retry and ten redirects with a retry each.
  if (exchange.exchanges > 2 * (engine::kMaxRedirects + 1)) std::abort();
  if (status != last.status && status < 1000) std::abort();
  return 0;
}
