#pragma once
// While one lives, no window of the calling thread takes the activation or the focus.
// Windows gives the focus to a window it restores from minimised even when the restore
// was asked not to activate it (SW_SHOWNOACTIVATE): within a program in the background,
// that window becomes the active one, and may come over the window the user works in.
// A thread CBT hook refuses both, for the length of the one call made under it.
#include <windows.h>

#include "forms/keeping_last_error.h"

namespace forms {

class ActivationRefusal {
 public:
  ActivationRefusal() noexcept
      : hook_(SetWindowsHookExW(WH_CBT, refuse, nullptr, GetCurrentThreadId())) {}
  ~ActivationRefusal() {
    if (hook_) keepingLastError([this] { UnhookWindowsHookEx(hook_); });
  }
  ActivationRefusal(const ActivationRefusal&) = delete;
  ActivationRefusal& operator=(const ActivationRefusal&) = delete;

 private:
  // Windows calls this, so nothing may leave it. A nonzero answer to these two codes
  // stops the change.
  static LRESULT CALLBACK refuse(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  HHOOK hook_;
};

}  // namespace forms
