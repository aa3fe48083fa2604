// The system's code-page conversions and short paths for batch texts.
#include "engine/batch_text.h"

#include "core/file.h"
#include "core/path.h"
#include "core/win32.h"

namespace engine {
namespace {

// text (code page from) as UTF-16; empty for an empty text or a failed conversion.
core::String Widen(const core::String& text, UINT from) {
  core::String wide;
  if (text.IsEmpty()) return wide;
  const int n = MultiByteToWideChar(from, 0, text.Text(), text.Length(), nullptr, 0);
  if (n <= 0) return wide;
  wide.SetLength(n * 2);
  MultiByteToWideChar(from, 0, text.Text(), text.Length(), reinterpret_cast<wchar_t*>(wide.Data()),
                      n);
  return wide;
}

// UTF-16 into code page to; *lost tells whether a character had no form there.
core::String Narrow(const core::String& wide, UINT to, bool* lost) {
  core::String text;
  *lost = false;
  const int count = wide.Length() / 2;
  if (count == 0) return text;
  const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.Text());
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, units, count, nullptr, 0, "_",
                                    &used_default);
  if (n <= 0) {
    *lost = true;
    return text;
  }
  text.SetLength(n);
  used_default = FALSE;
  WideCharToMultiByte(to, WC_NO_BEST_FIT_CHARS, units, count, text.Data(), n, "_",
                      &used_default);
  *lost = used_default != FALSE;
  return text;
}

class SystemCodePage : public BatchCodePage {
 public:
  bool ToOem(const core::String& ansi, core::String* oem) override {
    if (ansi.IsEmpty()) {
      oem->Clear();
      return true;
    }
    bool lost = false;
    *oem = Narrow(Widen(ansi, CP_ACP), CP_OEMCP, &lost);
    // A round trip that does not give the text back (a conversion that failed) counts as lost.
    return !lost && !oem->IsEmpty();
  }
  core::String FromOem(const core::String& oem) override {
    bool lost = false;
    const core::String ansi = Narrow(Widen(oem, CP_OEMCP), CP_ACP, &lost);
    return ansi.IsEmpty() ? oem : ansi;
  }
  core::String ShortForm(const core::String& path) override {
    const core::String whole = core::ShortPath(path);
    if (!whole.Equals(path)) return whole;
    const core::String folder = core::DirectoryPart(path);
    if (folder.IsEmpty() || folder.Equals(path)) return path;
    return core::JoinPath(core::ShortPath(folder), core::FileNamePart(path));
  }
};

}  // namespace

BatchCodePage& SystemBatchCodePage() {
  static SystemCodePage code_page;
  return code_page;
}

}  // namespace engine
