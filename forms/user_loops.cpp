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

}  // namespace

bool inUserLoop() noexcept { return (thisThread().flags & (menuModes | GUI_INMOVESIZE)) != 0; }

void endUserLoops() noexcept {
  const GUITHREADINFO info = thisThread();
  if (info.flags & menuModes) EndMenu();
  // The move or size loop holds the mouse capture; WM_CANCELMODE makes the window it
  // works on release it, which ends the loop.
  if ((info.flags & GUI_INMOVESIZE) && info.hwndMoveSize) {
    SendMessageW(info.hwndMoveSize, WM_CANCELMODE, 0, 0);
  }
}

}  // namespace forms
