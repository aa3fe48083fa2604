// What the installer window keeps in the process's state record besides its handle (which is in
// the process handles): the title fallback and the background pictures. Its look is the
// settings' (payload::Settings()), read at each paint.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "payload/dib_image.h"

namespace engine {

struct WindowState {
  // Language string 0 of the chosen language, drawn when the title text is blank.
  core::String fallback_title;
  // The uninstaller's picture, read from the file the installer left; once loaded (even when the
  // file could not be read) it is the window's picture instead of the settings'.
  bool file_picture_loaded = false;
  payload::DibImage file_picture;
  // The settings' picture, parsed from the bytes at settings_bytes (settings_length long) with
  // settings_transparent; parsed again when the settings hold other bytes.
  payload::DibImage settings_picture;
  const char* settings_bytes = nullptr;
  int settings_length = 0;
  int32_t settings_transparent = payload::kNoTransparentValue;
};

}  // namespace engine
