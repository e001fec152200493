/*
 * Injects mouse input through one function that puts position and button change into a single
 * event, then pauses; clicks are built from those events in order.
 */
#include "mouse.h"

namespace wine_tests {
namespace {

void send(POINT at, DWORD buttonFlags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute coordinates run from 0 to 65535 across the primary screen.
  input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  // The last row maps to the end of the range: on 1080 rows, 1079 gives 65535.
  input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
  SendInput(1, &input, sizeof input);
  // A double click's two presses come about 100 ms apart.
  Sleep(50);
}

}  // namespace

void pressLeft(POINT at) { send(at, MOUSEEVENTF_LEFTDOWN); }
void releaseLeft(POINT at) { send(at, MOUSEEVENTF_LEFTUP); }

void clickLeft(POINT at) {
  pressLeft(at);
  releaseLeft(at);
}

void doubleClickLeft(POINT at) {
  clickLeft(at);
  clickLeft(at);
}

void moveMouse(POINT to) { send(to, 0); }

void clickRight(POINT at) {
  send(at, MOUSEEVENTF_RIGHTDOWN);
  send(at, MOUSEEVENTF_RIGHTUP);
}

POINT centreOf(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

}  // namespace wine_tests
