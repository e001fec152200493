#include "app/last_chance.h"

#include <windows.h>

#include <new>
#include <string>

#include "forms/startup_show_mode.h"
#include "forms/wide_text.h"
#include "portable/error_text.h"
#include "portable/exception.h"
#include "portable/utf.h"

namespace app {
namespace {

struct RaisedAt {
  std::u16string moduleName;
  std::uintptr_t offset = 0;
};

RaisedAt locate(const void* address) {
  HMODULE module = nullptr;
  if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCWSTR>(address), &module)) {
    module = GetModuleHandleW(nullptr);
    address = module;
  }
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  const auto slash = path.find_last_of(L"\\/");
  return {forms::fromWide(slash == std::wstring::npos ? path : path.substr(slash + 1)),
          reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module)};
}

// Whether the starter asked for a show mode that would leave the program's first window
// hidden or minimised.
bool startedHiddenOrMinimised() noexcept {
  switch (forms::startupShowMode()) {
    case SW_HIDE:
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return true;
    default:
      return false;
  }
}

// Windows applies the starter's show mode to the first ShowWindow of the program, and the
// rules for which windows it applies it to are undocumented. When the program fails before
// its own window is shown, that window could be this box, which a hidden or minimised mode
// would keep out of sight, and the program would never end. A throwaway window takes that
// mode instead, through SW_SHOWDEFAULT: the documented way to show a window as the starter
// asked, whether or not Windows counts this call as the first. Any other mode leaves the box
// in sight, and a throwaway window shown normally would take the activation and hand it to
// another program when destroyed: the box could then come up without the keyboard.
void spendStartupShowMode() noexcept {
  if (!startedHiddenOrMinimised()) return;
  const HWND standIn =
      CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_CAPTION, -32000, -32000, 0, 0,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!standIn) return;
  ShowWindow(standIn, SW_SHOWDEFAULT);
  DestroyWindow(standIn);
}

}  // namespace

void showLastChance(const std::exception_ptr& error) noexcept {
  try {
    const char* className = "Exception";
    std::u16string message;
    const void* origin = nullptr;
    try {
      std::rethrow_exception(error);
    } catch (const forms::Exception& raised) {
      className = raised.className();
      message = raised.message();
      origin = raised.origin();
    } catch (const std::bad_alloc&) {
      className = "EOutOfMemory";
      message = u"Mémoire insuffisante";
    } catch (const std::exception& raised) {
      message = forms::fromAscii(raised.what());
    } catch (...) {
      message = u"Erreur inconnue";
    }
    const RaisedAt at = locate(origin);
    const std::u16string text = forms::lastChanceText(className, at.moduleName, at.offset, message);
    const std::u16string caption(forms::lastChanceCaption);
    spendStartupShowMode();
    // In front of every window: the program ends only when this box is read and closed.
    MessageBoxW(nullptr, forms::wide(text), forms::wide(caption),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the last resort; nothing is left to tell
    // Not even the box could be shown; the exit code still tells.
  }
}

}  // namespace app
