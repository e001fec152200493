#include "forms/user_loops.h"

namespace forms {
namespace {

constexpr DWORD menuModes = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;

GUITHREADINFO thisThread() noexcept {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) info.flags = 0;
  return info;
}

// Windows calls this, so nothing may leave it. A menu in sight is a visible window of the
// system's menu class, "#32768", made by the thread that works the menu.
BOOL CALLBACK findOpenMenu(HWND window, LPARAM found) noexcept {
  wchar_t className[8] = {};
  constexpr wchar_t menuClass[] = L"#32768";
  if (!IsWindowVisible(window) || !GetClassNameW(window, className, 8) ||
      lstrcmpW(className, menuClass) != 0) {
    return TRUE;
  }
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

bool menuInSight() noexcept {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), findOpenMenu, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

bool menuOrMoveUnderWay() noexcept {
  const DWORD flags = thisThread().flags;
  // Windows says whether the thread is in menu mode, but not always whether a menu is open:
  // the menu's own window tells.
  return (flags & GUI_INMOVESIZE) || ((flags & menuModes) && menuInSight());
}

void endMenuOrMove() noexcept {
  const GUITHREADINFO info = thisThread();
  if (info.flags & menuModes) EndMenu();
  // The move or size loop holds the mouse capture; WM_CANCELMODE makes the window it
  // works on release it, which ends the loop.
  if ((info.flags & GUI_INMOVESIZE) && info.hwndMoveSize) {
    SendMessageW(info.hwndMoveSize, WM_CANCELMODE, 0, 0);
  }
}

}  // namespace forms
