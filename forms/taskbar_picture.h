#pragma once
// What Windows shows of the program in the taskbar's thumbnail, in Alt+Tab and in Task View.
// These show the window that carries the taskbar button, the application window, which has
// no size at all: it is made to give Windows the main form's picture instead, drawn only
// when Windows asks for it. Peek, whose picture may be no larger than that window's client
// area, is not offered for it.
#include <windows.h>

#include "forms/dwm_functions.h"

namespace forms {

class TaskbarPicture {
 public:
  // Makes `window` give Windows its pictures itself, where Windows composes the desktop.
  void attach(HWND window) noexcept;
  // The picture has changed (the notice came, the error box came or went, the form's size
  // changed): Windows asks for it again when it next shows it.
  void invalidate() const noexcept;
  // Windows started or stopped composing the desktop: the window's attributes are set again.
  void compositionChanged() const noexcept;
  // The answer to WM_DWMSENDICONICTHUMBNAIL (the largest size in lParam): the picture of
  // `form`, with `box` over it where one is up. A picture that cannot be drawn is not given,
  // and Windows shows its own.
  void giveThumbnail(LPARAM largest, HWND form, HWND box) const noexcept;

 private:
  DwmFunctions dwm_;
  HWND window_ = nullptr;
};

}  // namespace forms
