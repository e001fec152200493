#include "forms/taskbar_picture.h"

#include "forms/form_picture.h"

namespace forms {

void TaskbarPicture::attach(HWND window) noexcept {
  window_ = window;
  dwm_.forceIconicRepresentation(window_);
}

void TaskbarPicture::invalidate() const noexcept {
  if (window_) dwm_.invalidateIconicBitmaps(window_);
}

void TaskbarPicture::compositionChanged() const noexcept {
  // Attributes set while composition was on do not outlive its stop.
  if (window_) dwm_.forceIconicRepresentation(window_);
}

// Windows calls in through the window procedure, whose catch would show an error box: a
// picture that fails (no memory left) is simply not given, and Windows shows its own.
void TaskbarPicture::giveThumbnail(LPARAM largest, HWND form, HWND box) const noexcept {
  if (!window_ || !dwm_.canSetThumbnail()) return;
  try {
    // The largest width in the high word, the largest height in the low word.
    const SIZE limit{HIWORD(largest), LOWORD(largest)};
    const UniqueBitmap picture = renderFormPicture(form, box, limit);
    if (picture) dwm_.setIconicThumbnail(window_, picture.get());
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing to give, and nothing to tell
  }
}

}  // namespace forms
