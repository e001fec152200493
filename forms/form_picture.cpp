#include "forms/form_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "forms/window_frame.h"
#include "portable/picture_scaling.h"

namespace forms {
namespace {

// A 32-bit top-down DIB section and its pixels, which the program reads and writes directly.
struct Canvas {
  UniqueBitmap bitmap;
  std::span<std::uint32_t> pixels;
  PictureSize size;
};

Canvas makeCanvas(PictureSize size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = -size.height;  // negative: rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Canvas canvas;
  canvas.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!canvas.bitmap || !bits) return {};
  canvas.pixels = {static_cast<std::uint32_t*>(bits),
                   static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)};
  canvas.size = size;
  return canvas;
}

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

PictureSize sizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

// Copies `part` into `whole` with its top-left corner at (left, top), cut to `whole`.
void overlay(const Canvas& whole, const Canvas& part, int left, int top) {
  const int firstColumn = std::max(0, -left);
  const int lastColumn = std::min(part.size.width, whole.size.width - left);
  if (firstColumn >= lastColumn) return;
  const auto columns = static_cast<std::size_t>(lastColumn - firstColumn);
  for (int y = std::max(0, -top); y < std::min(part.size.height, whole.size.height - top); ++y) {
    const auto from = part.pixels.subspan(
        static_cast<std::size_t>(y) * static_cast<std::size_t>(part.size.width) +
            static_cast<std::size_t>(firstColumn),
        columns);
    const auto to = whole.pixels.subspan(
        static_cast<std::size_t>(y + top) * static_cast<std::size_t>(whole.size.width) +
            static_cast<std::size_t>(left + firstColumn),
        columns);
    std::ranges::copy(from, to.begin());
  }
}

// Draws into a fresh canvas of `size` and lays it on `canvas` at (left, top).
template <class Draw>
void drawLayer(const Canvas& canvas, PictureSize size, int left, int top, Draw draw) {
  if (size.width <= 0 || size.height <= 0) return;
  const Canvas layer = makeCanvas(size);
  if (!layer.bitmap) return;
  {
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    if (!dc) return;
    const SelectedObject selected(dc.get(), layer.bitmap.get());
    draw(dc.get());
    // Putting the bitmap back out of the DC (SelectObject, which returns a handle) ends GDI's
    // batch of drawing calls, so the pixels are all there when read below.
  }
  overlay(canvas, layer, left, top);
}

// A window as the screen shows it, at (left, top) of the canvas: its frame, drawn here; its
// client area, which it draws itself (WM_PRINT, documented to draw a window out of sight
// too: only PRF_CHECKVISIBLE makes it skip one); then each visible child over it, bottom of
// the Z order first, as the screen stacks them. The frame and the children are not left to
// PRF_NONCLIENT and PRF_CHILDREN, which Wine's default handling does not follow
// (print-draws-no-frame-or-children in docs/wine-differences.md).
void drawWindow(HWND window, const Canvas& canvas, int left, int top) {
  const RECT bounds = windowRect(window);
  RECT client{};
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  client = {client.left - bounds.left, client.top - bounds.top, client.right - bounds.left,
            client.bottom - bounds.top};
  const PictureSize size = sizeOf(bounds);
  drawLayer(canvas, size, left, top, [&](HDC dc) {
    drawWindowFrame(window, dc, {0, 0, size.width, size.height}, client,
                    GetForegroundWindow() == window);
  });
  drawLayer(canvas, sizeOf(client), left + client.left, top + client.top, [&](HDC dc) {
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
  const HWND topChild = GetWindow(window, GW_CHILD);
  if (!topChild) return;
  // IsWindowVisible would say no for every child of a form out of sight: their own style
  // says whether they show with it.
  for (HWND child = GetWindow(topChild, GW_HWNDLAST); child;
       child = GetWindow(child, GW_HWNDPREV)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    const RECT place = windowRect(child);
    drawWindow(child, canvas, left + place.left - bounds.left, top + place.top - bounds.top);
  }
}

}  // namespace

UniqueBitmap renderFormPicture(HWND form, HWND box, SIZE largest) {
  // A form minimised on its own stands as a caption alone; the program's rules soon make it
  // a hidden form at its normal size again, and Windows asks again.
  if (!IsWindow(form) || IsIconic(form)) return {};
  const RECT formBounds = windowRect(form);
  const PictureSize full = sizeOf(formBounds);
  const PictureSize fitted = fitWithin(full, {largest.cx, largest.cy});
  if (fitted.width <= 0 || fitted.height <= 0) return {};

  Canvas picture = makeCanvas(full);
  if (!picture.bitmap) return {};
  drawWindow(form, picture, 0, 0);
  if (box && IsWindow(box)) {
    // Where it stands over the form on the screen; the part beyond the form is left out.
    const RECT boxBounds = windowRect(box);
    drawWindow(box, picture, boxBounds.left - formBounds.left, boxBounds.top - formBounds.top);
  }
  // GDI leaves the fourth byte of every pixel it draws at zero; Windows reads it as the
  // pixel's opacity in these pictures, and would show a fully transparent one.
  for (std::uint32_t& pixel : picture.pixels) pixel |= 0xFF000000u;
  if (fitted == full) return std::move(picture.bitmap);

  Canvas scaled = makeCanvas(fitted);
  if (!scaled.bitmap) return {};
  scaleDown(picture.pixels, full, scaled.pixels, fitted);
  return std::move(scaled.bitmap);
}

}  // namespace forms
