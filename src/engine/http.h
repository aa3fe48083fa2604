// The HTTP/1.1 form post that the crash report sends to its maker's form-mail endpoint.
#pragma once

#include "core/string.h"
#include "core/vector.h"

namespace engine {

// One field of a multipart form.
struct FormField {
  core::String name;
  core::String value;
};

#ifdef _WIN32
// Posts the fields as a multipart form to the address and appends the answer's body to
// *response when one is given. Returns the HTTP status, or one of the client's codes
// (1001-1009) when no status was received.
int PostForm(const core::String& address, const core::Vector<FormField>& fields,
             core::String* response);
#endif

}  // namespace engine
