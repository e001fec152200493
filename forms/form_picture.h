#pragma once
// The picture of a form that Windows shows for the program on the taskbar, in Peek, in
// Alt+Tab and in Task View: the form as it stands, caption, frame and controls, with the
// error box over it where one is up, drawn by the windows themselves. A form out of sight
// (hidden while the program is minimised, or by another program) keeps its size, place and
// contents, so its picture is the form as it last stood in sight.
#include <windows.h>

#include "forms/gdi_objects.h"

namespace forms {

// The form's picture, scaled down to fit within `largest` keeping its proportions (never
// enlarged), as a 32-bit top-down DIB section that the caller owns. `box` is the error box
// or null. Empty when there is nothing to draw (an empty size, a minimised form) or GDI
// refuses; may throw std::bad_alloc.
UniqueBitmap renderFormPicture(HWND form, HWND box, SIZE largest);

}  // namespace forms
