#include "forms/font.h"

#include "forms/os_error.h"
#include "forms/wide_text.h"

namespace forms {

UniqueFont createFont(const FontSpec& spec) {
  UniqueFont font(CreateFontW(spec.height, 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, spec.italic,
                              spec.underline, spec.strikeOut, static_cast<DWORD>(spec.charset),
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH, wide(spec.name)));
  if (!font) throwLastError(u"CreateFont");
  return font;
}

int measureDigitHeight(HWND window, HFONT font) {
  const WindowDC dc(window);
  const SelectedObject selected(dc.get(), font);
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), L"0", 1, &size);
  return size.cy;
}

}  // namespace forms
