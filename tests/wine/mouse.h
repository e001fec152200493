#pragma once
// Mouse input as the user gives it: each event carries its own absolute position, because
// under Wine a position set by an earlier move can be undone before the button arrives.
#include <windows.h>

namespace wine_tests {

void pressLeft(POINT at);
void releaseLeft(POINT at);
void clickLeft(POINT at);
// Two clicks within the double-click time, at one place.
void doubleClickLeft(POINT at);
// A move alone, buttons as they are: a drag between a press and a release.
void moveMouse(POINT to);
void clickRight(POINT at);

POINT centreOf(const RECT& rect);

}  // namespace wine_tests
