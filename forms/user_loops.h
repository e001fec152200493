#pragma once
// The loops that Windows turns inside a window procedure while the user works a window's
// menu, or moves or sizes a window: asked of Windows, never mirrored in flags.
#include <windows.h>

namespace forms {

// Whether this thread has a menu open in sight, or is moving or sizing a window. The bare
// menu mode that Escape leaves behind a closed menu is not counted: nothing of it shows,
// and it ends as the activation moves on.
bool menuOrMoveUnderWay() noexcept;

// Ends this thread's menu and move or size loop, if any, as Escape would: their loops
// return once the current message is over.
void endMenuOrMove() noexcept;

}  // namespace forms
