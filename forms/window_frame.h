#pragma once
// A window's frame drawn into a device context of our own: border, caption with its icon,
// title and buttons, scroll bars and sunken edge, in the plain style Windows gives windows
// without a theme. Asked to print itself, a window draws its client area; its frame it
// draws only on the screen under Wine (print-draws-no-frame-or-children in
// docs/wine-differences.md), and on Windows only as the desktop's composition allows, so a
// picture of a window out of sight draws the frame itself.
#include <windows.h>

namespace forms {

// `client` is the client area in the window's own coordinates (0, 0 at the window's
// top-left corner); `bounds` is the whole window, from (0, 0). `active` draws the caption
// in the colours of the active window.
void drawWindowFrame(HWND window, HDC dc, const RECT& bounds, const RECT& client, bool active);

}  // namespace forms
