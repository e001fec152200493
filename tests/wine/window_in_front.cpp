#include "window_in_front.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "mouse.h"

namespace wine_tests {
namespace {

constexpr wchar_t windowClassName[] = L"NoticeTestWindowInFront";

// Windows calls this: nothing may leave it.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_DESTROY) PostQuitMessage(0);
  // Windows puts the window it activates at the top of the Z order, over hidden windows too,
  // which then come back beneath it. Under Wine, a click that activated this window left it
  // beneath the hidden notice window, which then came back over it.
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The part of the work area that the taskbar of Wine's desktop takes, empty where none.
RECT taskbarInside(const RECT& work) {
  const HWND bar = FindWindowW(L"Shell_TrayWnd", nullptr);
  RECT barRect{};
  RECT overlap{};
  if (!bar || !IsWindowVisible(bar) || !GetWindowRect(bar, &barRect) ||
      !IntersectRect(&overlap, &work, &barRect)) {
    return {};
  }
  return overlap;
}

RECT workArea() {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The work area, as a maximised window takes it on Windows: the taskbar stays in sight and
// in reach. Windows leaves the taskbar out of the work area; Wine 10's desktop leaves its
// own in (its work area is the whole screen, its taskbar along the bottom), so it is taken
// out here where it lies along an edge of the work area.
RECT workAreaBesideTheTaskbar() {
  RECT work = workArea();
  const RECT overlap = taskbarInside(work);
  if (IsRectEmpty(&overlap)) return work;
  const bool acrossTheWidth = overlap.left == work.left && overlap.right == work.right;
  const bool acrossTheHeight = overlap.top == work.top && overlap.bottom == work.bottom;
  if (acrossTheWidth && overlap.bottom == work.bottom) {
    work.bottom = overlap.top;
  } else if (acrossTheWidth && overlap.top == work.top) {
    work.top = overlap.bottom;
  } else if (acrossTheHeight && overlap.right == work.right) {
    work.right = overlap.left;
  } else if (acrossTheHeight && overlap.left == work.left) {
    work.left = overlap.right;
  }
  return work;
}

}  // namespace

WindowInFront::WindowInFront() : thread_([this] { run(created_); }) {
  window_ = created_.get_future().get();
  if (!window_) {
    thread_.join();
    throw std::runtime_error("the test's own window could not be created");
  }
}

WindowInFront::~WindowInFront() {
  PostMessageW(window_, WM_CLOSE, 0, 0);
  thread_.join();
}

void WindowInFront::run(std::promise<HWND>& created) noexcept {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  windowClass.lpszClassName = windowClassName;
  RegisterClassW(&windowClass);  // fails harmlessly when an earlier test registered it
  const RECT work = workAreaBesideTheTaskbar();
  const HWND window = CreateWindowExW(0, windowClassName, L"", WS_POPUP | WS_VISIBLE, work.left,
                                      work.top, work.right - work.left, work.bottom - work.top,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window) SetForegroundWindow(window);
  try {
    created.set_value(window);
  } catch (...) {
    // A promise set once cannot refuse; nothing else could be told from here.
  }
  if (!window) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

bool taskbarInWorkArea() {
  const RECT overlap = taskbarInside(workArea());
  return !IsRectEmpty(&overlap);
}

void expectForegroundKept(const WindowInFront& window, const NoticeProcess& process) {
  // The restore's last step runs in a message of its own: let it finish first.
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(process.applicationWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                  5000, &ignored));
  EXPECT_EQ(GetForegroundWindow(), window.handle()) << "Notice took the foreground";
}

void expectStillInFront(const WindowInFront& window, const NoticeProcess& process) {
  expectForegroundKept(window, process);
  const POINT text = centreOf(clientRectOnScreen(process.memo()));
  // Watched for a while, not only once: what the program does may reach the screen's
  // stacking only after its messages are over (under Wine, a window made active within a
  // program in the background rises over the foreground window some 50 ms later).
  const auto until = std::chrono::steady_clock::now() + 500ms;
  do {
    ASSERT_EQ(WindowFromPoint(text), window.handle()) << "Notice came over the window in front";
    Sleep(20);
  } while (std::chrono::steady_clock::now() < until);
  clickLeft(text);
  EXPECT_FALSE(process.waitForExit(500ms)) << "the click ended the program";
  EXPECT_EQ(GetForegroundWindow(), window.handle()) << "Notice took the foreground";
}

}  // namespace wine_tests
