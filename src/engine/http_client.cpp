// The request rules: address, the 500 retry and the redirects.
#include "engine/http_client.h"

#include <new>

namespace engine {
namespace {

constexpr int kServerError = 500;

// Rebuilds the record in place. Exchanges append to its body and add to its headers, so without
// this an earlier answer's bytes would run into the next one's.
void Renew(HttpResponse* response) {
  response->~HttpResponse();
  new (response) HttpResponse();
}

// Whether a request to next reaches the same endpoint as one to current, no less protected.
bool SameEndpoint(const HttpTarget& current, const core::String& next) {
  HttpTarget target;
  // Ports are compared with defaults filled in: a redirect from "http:" to "https:" on one host
  // compares 80 with 443, so a POST does not follow it.
  return ParseHttpAddress(next, &target) && target.host_name.EqualsNoCase(current.host_name) &&
         target.port == current.port && (target.secure || !current.secure);
}

}  // namespace

int RunHttpRequest(HttpExchange& exchange, const core::String& address, unsigned flags,
                   const core::String& header_and_body, HttpResponse* last) {
  core::String current = address;
  const bool post = (flags & HTTP_POST) != 0;
  for (int redirects = 0;; ++redirects) {
    HttpTarget target;
    Renew(last);
    if (!ParseHttpAddress(current, &target)) return kHttpNoAddress;
    int result = exchange.Exchange(target, post, header_and_body, last);
    if (result == 0 && last->status == kServerError) {
      Renew(last);
      result = exchange.Exchange(target, post, header_and_body, last);
    }
    if (result != 0) {
      Renew(last);
      return result;
    }
    core::String next;
    // The first target runs with redirects at 0, so after ten followed redirects the eleventh
    // target's status is returned, even if it is another 302.
    if (redirects == kMaxRedirects ||
        !RedirectAddress(last->status, flags, last->headers, target, &next) ||
        (post && !SameEndpoint(target, next))) {
      return last->status;
    }
    current = next;
  }
}

}  // namespace engine
