// The form post, until the client is written: nothing is sent, as with an empty address.
#include "engine/http.h"

namespace engine {

int PostForm(const core::String& address, const core::Vector<FormField>& fields,
             core::String* response) {
  return 1004;
}

}  // namespace engine
