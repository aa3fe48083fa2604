// What the settings fuzz targets share: the settings services set up so that damage unwinds back
// into the target as a CorruptStop instead of ending the process.
#pragma once

#include "payload/settings_hooks.h"

namespace fuzz {

// The corrupt code with which reading stopped.
struct CorruptStop {
  int code;
};

// Points the settings services at the fuzzing stand-ins once: damage throws CorruptStop, the
// block carries no checksum to verify (the unpacked bytes have no header here), and file-system
// redirection is available.
inline void UseFuzzingSettingsHooks() {
  static const bool ready = [] {
    payload::SettingsHooks& hooks = payload::ActiveSettingsHooks();
    hooks.report_corrupt = [](int code) { throw CorruptStop{code}; };
    hooks.verify_settings_checksum = [] {};
    hooks.disable_fs_redirection = [] { return true; };
    return true;
  }();
  (void)ready;
}

}  // namespace fuzz
