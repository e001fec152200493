#pragma once
// The menus and the move and size loops that another program, or the user, opens on the
// form: Windows turns a loop of its own inside them until they end.
#include <windows.h>

#include <iterator>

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

}  // namespace wine_tests
