#include "forms/startup_show_mode.h"

#include <windows.h>

namespace forms {

int startupShowMode() noexcept {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  // Without the flag, wShowWindow means nothing: the window is shown as Windows would
  // show any program's first window.
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace forms
