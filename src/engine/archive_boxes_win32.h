// The engine's boxes for the archive reader's volume question.
#pragma once

namespace engine {

// Points the volume-question hooks of payload/archive_hooks.h at the installer's message boxes
// (ShowMessage): the question as an OK/Cancel box, and the cancel confirmation as a Yes/No
// question (language string 28, caption 20) whose Yes shows, unless in automatic mode, language
// string 98 with caption 65 and the exclamation icon and then ends through ExitInstaller(1).
// The progress and status hooks are left as they are.
void UseArchiveMessageBoxes();

}  // namespace engine
