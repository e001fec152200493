#pragma once
// Mouse input as the user gives it: each event carries its own absolute position, because
// under Wine a position set by an earlier move can be undone before the button arrives.
#include <windows.h>

namespace wine_tests {

void pressLeft(POINT at);
void releaseLeft(POINT at);
void clickLeft(POINT at);
void clickRight(POINT at);

POINT centreOf(const RECT& rect);

}  // namespace wine_tests
