#pragma once
// Fonts as the definitions describe them, and the one measurement load-time scaling needs.
#include <windows.h>

#include "forms/gdi_objects.h"
#include "portable/form_definition.h"

namespace forms {

UniqueFont createFont(const FontSpec& spec);

// Pixel height of "0" drawn with the font on the window.
int measureDigitHeight(HWND window, HFONT font);

}  // namespace forms
