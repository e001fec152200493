// A probe of Wine, not a test: built with the Wine tests so that it stays buildable, and run
// by hand (scripts/wine-run build/windows build/windows/tests/wine/probes/keyboard_move_click.exe)
// where docs/wine-differences.md names it.
// Whether a keyboard move (SC_MOVE posted, as from the keyboard) ends at a right click, as
// a left click ends it: after the click, does the window still follow the pointer?
#include <windows.h>

#include <cstdio>
#include <cstdlib>

static HWND window = nullptr;

static LRESULT CALLBACK procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) noexcept {
  return DefWindowProcW(w, m, wp, lp);
}

static bool waitFor(bool (*done)(), DWORD ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

static DWORD windowThread = 0;
static bool inMove() {
  GUITHREADINFO info{sizeof info};
  return GetGUIThreadInfo(windowThread, &info) && (info.flags & GUI_INMOVESIZE);
}

static void moveTo(int x, int y) {
  SetCursorPos(x, y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  Sleep(200);
}

static void click(DWORD down, DWORD up) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = down;
  in[1].mi.dwFlags = up;
  SendInput(2, in, sizeof in[0]);
  Sleep(300);
}

static RECT rectNow() {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

static HWND other = nullptr;
static bool behind = false;
static void trial(const char* name, DWORD down, DWORD up) {
  SetForegroundWindow(behind ? other : window);
  Sleep(200);
  PostMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
  if (!waitFor(inMove, 3000)) {
    std::printf("%s: no move began\n", name);
    return;
  }
  RECT r = rectNow();
  moveTo((r.left + r.right) / 2 + 40, (r.top + r.bottom) / 2 + 30);
  const RECT beforeClick = rectNow();
  click(down, up);
  const bool stillInMove = inMove();
  const RECT afterClick = rectNow();
  moveTo((afterClick.left + afterClick.right) / 2 + 100,
         (afterClick.top + afterClick.bottom) / 2 + 80);
  const RECT afterPointer = rectNow();
  std::printf(
      "%-12s moved by keys/pointer: %s; after the click the move flag %s; the pointer then moved "
      "by (100, 80): the window moved by (%ld, %ld)\n",
      name, (beforeClick.left != r.left || beforeClick.top != r.top) ? "yes" : "no",
      stillInMove ? "stays" : "is gone", afterPointer.left - afterClick.left,
      afterPointer.top - afterClick.top);
  std::fflush(stdout);
  // End whatever is left with Escape, and put the window back.
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  Sleep(300);
  SetWindowPos(window, nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Sleep(200);
}

static DWORD WINAPI driver(void*) noexcept {
  Sleep(500);
  trial("left click", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  trial("right click", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  behind = true;
  std::printf("with another window in front:\n");
  trial("left click", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  trial("right click", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

int wmain() {
  WNDCLASSW type{};
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"ProbeMove";
  RegisterClassW(&type);
  window = CreateWindowExW(0, L"ProbeMove", L"Probe", WS_OVERLAPPEDWINDOW, 150, 120, 500, 400,
                           nullptr, nullptr, type.hInstance, nullptr);
  CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"text",
                  WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0, 480, 360, window,
                  nullptr, type.hInstance, nullptr);
  windowThread = GetCurrentThreadId();
  ShowWindow(window, SW_SHOWNORMAL);
  other = CreateWindowExW(0, L"ProbeMove", L"Other", WS_OVERLAPPEDWINDOW, 700, 500, 200, 150,
                          nullptr, nullptr, type.hInstance, nullptr);
  ShowWindow(other, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  CloseHandle(CreateThread(nullptr, 0, driver, nullptr, 0, nullptr));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_CLOSE) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    if (!IsWindow(window)) break;
  }
  return 0;
}
