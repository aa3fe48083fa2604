// The payload layer's process-wide state in one record: the settings, the language table, the
// opened payload and the readers' hooks. The engine's state record (engine/state.h) refers to
// this one; the payload layer cannot see the engine, so it keeps its own part here, and the
// accessors of its headers (Settings(), Languages(), CurrentPayload(), ActiveSettingsHooks(),
// CurrentArchiveHooks(), PayloadFile()) are views of its members.
#pragma once

#include "payload/archive_hooks.h"
#include "payload/container.h"
#include "payload/language.h"
#include "payload/settings.h"
#include "payload/settings_hooks.h"

namespace payload {

struct PayloadState {
  InstallSettings settings;                                // Settings()
  LanguageSet languages;                                   // Languages()
  PayloadInfo payload;                                     // CurrentPayload()
  SettingsHooks settings_hooks = DefaultSettingsHooks();   // ActiveSettingsHooks()
  ArchiveHooks archive_hooks = DefaultArchiveHooks();      // CurrentArchiveHooks()
#ifdef _WIN32
  core::File payload_file;                                 // PayloadFile()
#endif
};

// The one record of the payload layer: everything empty and the hooks at their defaults when the
// process starts; it lives until the process ends.
PayloadState& CurrentPayloadState();

}  // namespace payload
