// The text of the self-deleting batch "delunins.bat".
#include "uninstall/self_delete_batch.h"

#include "core/path.h"

namespace uninstall {
namespace {

// The sub-folder lines stop after this many, whatever the sub-folder path holds.
constexpr int kMaxSubfolderLines = 50;

// Names paths as the batch must name them.
class PathNamer {
 public:
  explicit PathNamer(engine::BatchCodePage* code_page) : code_page_(code_page) {}
  core::String Quoted(const core::String& path) const {
    return engine::BatchQuoted(code_page_ == nullptr ? path
                                                     : engine::BatchPathName(path, *code_page_));
  }

 private:
  engine::BatchCodePage* code_page_;
};

// A line for a path that cannot be quoted is left out: such a path names no file or folder.
void AppendQuotedLine(core::String* text, const char* command, const core::String& path,
                      const PathNamer& names) {
  if (!CanQuoteInBatch(path)) return;
  text->Append(command);
  text->AppendChar(' ');
  text->Append(names.Quoted(path));
  text->Append("\r\n");
}

// The sub-folder path one component shorter; empty when no component is left.
core::String ParentOf(const core::String& path) {
  core::String parent = path;
  parent.TrimRight("\\");
  const int slash = parent.FindLastChar('\\');
  if (slash < 0) return core::String();
  parent = parent.Left(slash);
  parent.TrimRight("\\");
  return parent;
}

}  // namespace

const char kSelfDeleteBatchName[] = "delunins.bat";

bool CanQuoteInBatch(const core::String& path) {
  for (int i = 0; i < path.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == '"') return false;
  }
  return true;
}

core::String SelfDeleteBatchText(const core::String& executable,
                                 const core::String& installation_folder,
                                 const core::String& uninstall_subdir,
                                 const core::String& batch_path,
                                 engine::BatchCodePage* code_page) {
  const PathNamer names(code_page);
  core::String text;
  if (!CanQuoteInBatch(executable) || !CanQuoteInBatch(batch_path)) return text;
  text.Append(":Repeat\r\n");
  AppendQuotedLine(&text, "del", executable, names);
  text.Append("if exist ");
  text.Append(names.Quoted(executable));
  text.Append(" goto Repeat\r\n");
  text.Append("CHOICE /T 3 /D Y\r\n");
  core::String subdir = uninstall_subdir;
  subdir.TrimRight("\\");
  for (int line = 0; line < kMaxSubfolderLines && !subdir.IsEmpty(); ++line) {
    AppendQuotedLine(&text, "rd", core::JoinPath(installation_folder, subdir), names);
    subdir = ParentOf(subdir);
  }
  AppendQuotedLine(&text, "rd", installation_folder, names);
  AppendQuotedLine(&text, "del", batch_path, names);
  return text;
}

}  // namespace uninstall
