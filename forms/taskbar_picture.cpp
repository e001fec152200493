#include "forms/taskbar_picture.h"

#include <climits>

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

void TaskbarPicture::giveLivePreview(HWND form, HWND box) const noexcept {
  if (!window_ || !dwm_.canSetLivePreview()) return;
  try {
    // At the form's own size, where the form stands: placed from the application window's
    // corner, from which Windows draws the preview.
    const UniqueBitmap picture = renderFormPicture(form, box, {INT_MAX, INT_MAX});
    if (!picture) return;
    RECT formBounds{};
    RECT ownBounds{};
    if (!GetWindowRect(form, &formBounds) || !GetWindowRect(window_, &ownBounds)) return;
    if (IsIconic(window_)) {
      // Minimised, the window stands far off the screen (or on the taskbar): the preview is
      // placed from where it stands restored, in workspace coordinates, which start at the
      // work area's corner.
      WINDOWPLACEMENT placement{};
      placement.length = sizeof placement;
      RECT work{};
      if (!GetWindowPlacement(window_, &placement) ||
          !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        return;
      }
      ownBounds.left = placement.rcNormalPosition.left + work.left;
      ownBounds.top = placement.rcNormalPosition.top + work.top;
    }
    dwm_.setIconicLivePreview(window_, picture.get(),
                              {formBounds.left - ownBounds.left, formBounds.top - ownBounds.top});
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing to give, and nothing to tell
  }
}

}  // namespace forms
