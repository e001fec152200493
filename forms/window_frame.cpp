#include "forms/window_frame.h"

#include <algorithm>

namespace forms {
namespace {

void fill(HDC dc, RECT rect, int colour) {
  if (rect.right > rect.left && rect.bottom > rect.top)
    FillRect(dc, &rect, GetSysColorBrush(colour));
}

void drawButton(HDC dc, RECT rect, UINT type, UINT state) {
  if (rect.right > rect.left && rect.bottom > rect.top) DrawFrameControl(dc, &rect, type, state);
}

// The caption's buttons, from the right: close, then maximise and minimise side by side.
void drawCaptionButtons(HDC dc, const RECT& caption, LONG style) {
  if (!(style & WS_SYSMENU)) return;
  const int width = GetSystemMetrics(SM_CXSIZE) - 2;
  const int height =
      std::min<int>(GetSystemMetrics(SM_CYSIZE) - 4, caption.bottom - caption.top - 4);
  const int top = caption.top + 2;
  int right = caption.right - 2;
  drawButton(dc, {right - width, top, right, top + height}, DFC_CAPTION, DFCS_CAPTIONCLOSE);
  right -= width + 2;
  if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    drawButton(dc, {right - width, top, right, top + height}, DFC_CAPTION,
               ((style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) |
                   ((style & WS_MAXIMIZEBOX) ? 0u : DFCS_INACTIVE));
    right -= width;
    drawButton(dc, {right - width, top, right, top + height}, DFC_CAPTION,
               DFCS_CAPTIONMIN | ((style & WS_MINIMIZEBOX) ? 0u : DFCS_INACTIVE));
  }
}

// Scroll bars stand between the client area and the border: only their track and arrows,
// which is what a thumbnail can show of them.
void drawScrollBars(HDC dc, const RECT& inner, const RECT& client) {
  if (inner.right > client.right) {
    const RECT bar{client.right, client.top, inner.right, client.bottom};
    const int side = bar.right - bar.left;
    fill(dc, bar, COLOR_SCROLLBAR);
    drawButton(dc, {bar.left, bar.top, bar.right, bar.top + side}, DFC_SCROLL, DFCS_SCROLLUP);
    drawButton(dc, {bar.left, bar.bottom - side, bar.right, bar.bottom}, DFC_SCROLL,
               DFCS_SCROLLDOWN);
  }
  if (inner.bottom > client.bottom) {
    const RECT bar{client.left, client.bottom, client.right, inner.bottom};
    const int side = bar.bottom - bar.top;
    fill(dc, bar, COLOR_SCROLLBAR);
    drawButton(dc, {bar.left, bar.top, bar.left + side, bar.bottom}, DFC_SCROLL, DFCS_SCROLLLEFT);
    drawButton(dc, {bar.right - side, bar.top, bar.right, bar.bottom}, DFC_SCROLL,
               DFCS_SCROLLRIGHT);
  }
  // The corner between two scroll bars.
  fill(dc, {client.right, client.bottom, inner.right, inner.bottom}, COLOR_BTNFACE);
}

}  // namespace

void drawWindowFrame(HWND window, HDC dc, const RECT& bounds, const RECT& client, bool active) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG extendedStyle = GetWindowLongW(window, GWL_EXSTYLE);
  RECT inner = bounds;
  if (extendedStyle & WS_EX_CLIENTEDGE) {
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else if (style & (WS_THICKFRAME | WS_DLGFRAME | WS_BORDER)) {
    // The border is as thick as the client area stands in from the window's left side:
    // neither window drawn here has a scroll bar on its left.
    const int border = client.left - bounds.left;
    fill(dc, bounds, COLOR_BTNFACE);
    RECT edge = bounds;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    inner = {bounds.left + border, bounds.top + border, bounds.right - border,
             bounds.bottom - border};
  }
  if ((style & WS_CAPTION) == WS_CAPTION && client.top > inner.top + 1) {
    // One line of the face colour parts the caption from the client area.
    RECT caption{inner.left, inner.top, inner.right, client.top - 1};
    DrawCaption(window, dc, &caption, DC_TEXT | DC_ICON | DC_GRADIENT | (active ? DC_ACTIVE : 0u));
    drawCaptionButtons(dc, caption, style);
    inner.top = client.top;
  }
  drawScrollBars(dc, inner, client);
}

}  // namespace forms
