// The readers of the project file's sections, one per table or list of tables (the keys are
// described in docs/project-file.md). Each reads its keys into the settings or the project and
// fails the project through its Context on the first fault; a missing table reads as defaults.
#pragma once

#include <vector>

#include "builder/project.h"
#include "builder/project_table.h"
#include "builder/settings_writer.h"
#include "core/string.h"

namespace builder {

// [options]: the raw option words f1, f2, f3 and the named switches over them. A switch that is
// not given keeps the word's bit when that word is given raw, else takes its default.
void ReadOptions(Table table, SettingsData* s);

// [product], with its [product.master] (which makes the installer an add-on).
void ReadProduct(Table t, SettingsData* s);
// [folders].
void ReadFolders(Table t, SettingsData* s);
// [install]: the start checks, the wizard, the exit actions and the notifications.
void ReadInstall(Table t, SettingsData* s);
// [window]: the installer window's title, colours and pictures, with [window.subtitle].
void ReadWindow(Table t, SettingsData* s);
// [batches].
void ReadBatches(Table t, SettingsData* s);
// [output]: the archive's layout and packing, the volumes.
void ReadOutput(Table t, Project* project);

// [[licence]] or [[readme]] (key): each a file or a text, at most max of them.
void ReadTexts(Table& parent, const char* key, int max, std::vector<core::String>* out);
// [[delete]]: the deletion rules.
void ReadDeletions(Table& root, SettingsData* s);
// [[association]]: the file associations.
void ReadAssociations(Table& root, SettingsData* s);
// [[shortcut]]: the shortcuts besides the files' own.
void ReadShortcuts(Table& root, SettingsData* s);
// [[registry]]: the registry values.
void ReadRegistry(Table& root, SettingsData* s);
// [[auto_close]]: the applications closed before the installation or the uninstallation.
void ReadAutoClose(Table& root, SettingsData* s);
// [[firewall]]: appended to the firewall list as "target;name;protocols;keep" lines.
void ReadFirewall(Table& root, SettingsData* s);

// [[language]]: the language names and their string tables, each the built-in English table
// overlaid with the language's file and its own [language.strings]; English alone when none.
void ReadLanguages(Table& root, SettingsData* s);

// [[file]]: every file that each entry's source names, with its contents, in project order.
void ReadFiles(Table& root, Project* project);

}  // namespace builder
