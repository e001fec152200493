#include "user_loops.h"

#include <thread>

#include "notice_process.h"

namespace wine_tests {
namespace {

constexpr wchar_t probeClassName[] = L"NoticeTestKeyboardMoveProbe";
constexpr UINT firstMessage = WM_APP + 1;   // dispatched by the move's loop, if it opened
constexpr UINT secondMessage = WM_APP + 2;  // posted from the first: the loop still open?
constexpr UINT_PTR backstop = 1;

struct Probe {
  bool opened = false;
  bool answered = false;
  bool outlasted = false;
};

bool inMoveSize() {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  return GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMOVESIZE);
}

// The move's loop takes Escape from the thread's queue and ends the move.
void endMove(HWND window) { PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0); }

// Windows calls this: nothing may leave it.
LRESULT CALLBACK probeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (probe && message == firstMessage) {
    probe->opened = inMoveSize();
    PostMessageW(window, secondMessage, 0, 0);
    return 0;
  }
  if (probe && message == secondMessage) {
    probe->answered = true;
    probe->outlasted = inMoveSize();
    if (probe->outlasted) endMove(window);
    return 0;
  }
  if (message == WM_TIMER && wParam == backstop) {
    endMove(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::optional<bool> probeOnThisThread() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = probeProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = probeClassName;
  RegisterClassW(&windowClass);
  Probe probe;
  const HWND window =
      CreateWindowExW(0, probeClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 120,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return std::nullopt;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&probe));
  SetForegroundWindow(window);
  SetTimer(window, backstop, 3000, nullptr);  // a move that outlasts the probe ends too
  PostMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
  PostMessageW(window, firstMessage, 0, 0);
  const DWORD deadline = GetTickCount() + 5000;
  MSG message;
  while (!probe.answered && static_cast<LONG>(deadline - GetTickCount()) > 0) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  DestroyWindow(window);
  if (!probe.opened || !probe.answered) return std::nullopt;
  return probe.outlasted;
}

}  // namespace

std::optional<bool> keyboardMoveOutlastsAMessage() {
  static const std::optional<bool> answer = [] {
    POINT pointer{};
    const bool knewPointer = GetCursorPos(&pointer) != FALSE;
    std::optional<bool> found;
    // A thread of its own: the caller's queue and windows are left as they were.
    std::thread([&found] { found = probeOnThisThread(); }).join();
    if (knewPointer) SetCursorPos(pointer.x, pointer.y);
    return found;
  }();
  return answer;
}

bool menuInSight(DWORD processId) { return findTopLevel(processId, L"#32768", true) != nullptr; }

void pressEscape() {
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
}

// Wine's row keyboard-move-ends-at-first-message in docs/wine-differences.md.
std::string whyTheLoopCannotBeHeldOpen(const UserLoop& loop) {
  if (loop.command != SC_MOVE || keyboardMoveOutlastsAMessage() != false) return {};
  return "this Wine ends a keyboard move at the first message its loop dispatches (shown by a "
         "window of the tests' own with one message posted to it), where Windows keeps it "
         "open until the user ends it: the program's own messages end it before any step";
}

}  // namespace wine_tests
