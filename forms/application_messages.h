#pragma once
// The messages the application window posts to itself.
#include <windows.h>

namespace forms {

// The windows are set right once the message that changed them is over, and not inside
// another program's call.
constexpr UINT reconcileMessage = WM_APP + 1;
// A background work has returned.
constexpr UINT backgroundWorkDoneMessage = WM_APP + 5;

}  // namespace forms
