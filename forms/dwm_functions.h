#pragma once
// The few functions of Windows' desktop composition (dwmapi.dll) that the program uses,
// looked up at run time: the program also runs where there is no such library or where
// composition is off, and then simply asks nothing of it.
#include <dwmapi.h>
#include <windows.h>

#include "forms/unique_module.h"

namespace forms {

class DwmFunctions {
 public:
  // Loads dwmapi.dll from the system folder only and looks its functions up; a missing
  // library or function leaves that function out, and nothing fails.
  DwmFunctions() noexcept;

  // Whether Windows composes the desktop now. It stops and starts (Windows 7's basic theme,
  // remote sessions), and tells top-level windows so with WM_DWMCOMPOSITIONCHANGED.
  bool compositionEnabled() const noexcept;
  // Asks Windows to show the window by the pictures it gives when asked, never by its own
  // look, and to offer no Peek of it. Done only while composition is on.
  void forceIconicRepresentation(HWND window) const noexcept;
  // The pictures given before are out of date: Windows asks again when it next shows one.
  // Done only while composition is on.
  void invalidateIconicBitmaps(HWND window) const noexcept;

  bool canSetThumbnail() const noexcept { return setIconicThumbnail_ != nullptr; }
  // The answer to Windows' request for the thumbnail. Windows copies the bitmap: the caller
  // keeps it.
  void setIconicThumbnail(HWND window, HBITMAP bitmap) const noexcept;

 private:
  UniqueModule module_;
  decltype(&::DwmIsCompositionEnabled) isCompositionEnabled_ = nullptr;
  decltype(&::DwmSetWindowAttribute) setWindowAttribute_ = nullptr;
  decltype(&::DwmInvalidateIconicBitmaps) invalidateIconicBitmaps_ = nullptr;
  decltype(&::DwmSetIconicThumbnail) setIconicThumbnail_ = nullptr;
};

}  // namespace forms
