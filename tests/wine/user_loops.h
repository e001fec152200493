#pragma once
// The menus and the move and size loops that another program, or the user, opens on the
// form: Windows turns a loop of its own inside them until they end.
#include <windows.h>

#include <iterator>
#include <optional>
#include <string>

namespace wine_tests {

struct UserLoop {
  const char* name;
  WPARAM command;  // the WM_SYSCOMMAND that opens it
  LPARAM lParam;
  DWORD flag;  // what GetGUIThreadInfo says of the thread while it is open
};

inline constexpr UserLoop userLoops[] = {
    {"SystemMenu", SC_KEYMENU, ' ', GUI_INMENUMODE},
    {"KeyboardMove", SC_MOVE, 0, GUI_INMOVESIZE},
    {"KeyboardSize", SC_SIZE, 0, GUI_INMOVESIZE},
};

// Whether the thread is in that loop.
inline bool inLoop(DWORD thread, const UserLoop& loop) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  return GetGUIThreadInfo(thread, &gui) && (gui.flags & loop.flag);
}

// Whether a menu of the process is in sight: its window of the system's menu class. The
// bare menu mode that Escape leaves behind a closed menu shows none.
bool menuInSight(DWORD processId);

// The user's Escape, to the window in front.
void pressEscape();

// Whether this Wine keeps a keyboard move open while its loop dispatches the thread's other
// messages, as Windows does until the user ends the move. Wine 10 ends it at the first
// message it dispatches, whatever the window: a program with a timer, a blinking caret or a
// message posted to itself loses every keyboard move at once. Told by a window of this
// process alone, once, before the caller starts anything: empty where its move never opened.
// It moves the pointer (the keyboard move puts it on the caption) and puts it back.
std::optional<bool> keyboardMoveOutlastsAMessage();

// Why the loop cannot be held open here for a test to act inside it, or empty where it can
// (or where it could not be told: the case is then posed, and fails if the loop ends).
std::string whyTheLoopCannotBeHeldOpen(const UserLoop& loop);

}  // namespace wine_tests
