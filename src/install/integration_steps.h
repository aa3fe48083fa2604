// The steps that tie an installed product into Windows: shortcuts, registry values, file
// associations, and the files the wizard leaves behind.
#pragma once

#ifdef _WIN32
#include <cstdint>

#include "core/string.h"

namespace install {

void CreateShortcuts();
void RefreshDesktop();
void WriteRegistryEntries();
void WriteFileAssociations();
// Background picture, readme and licence files, after the shortcuts.
void InstallWizardFiles();

}  // namespace install
#endif
