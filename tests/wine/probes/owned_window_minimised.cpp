// A probe of Wine, not a test: built with the Wine tests so that it stays buildable, and run
// by hand (scripts/wine-run build/windows
// build/windows/tests/wine/probes/owned_window_minimised.exe) where docs/wine-differences.md names
// it. Whether a window's owned pop-up (a standard message box) is hidden when another program
// minimises its owner, by ShowWindow (SW_SHOWMINNOACTIVE, SW_MINIMIZE) or by the owner's
// own thread's ShowWindow(SW_MINIMIZE).
//   probe.exe            the owner and its box; runs itself as the other program
//   probe.exe show HWND N   the other program: ShowWindow(HWND, N)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_APP) {
    ShowWindow(window, SW_MINIMIZE);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND owner = nullptr;
HWND box = nullptr;

bool waitFor(auto done, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(10);
  }
  return true;
}

// The owner's thread has taken every message sent so far.
void settle() {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
}

bool otherProgramShows(int command) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" show " +
                      std::to_wstring(reinterpret_cast<UINT_PTR>(owner)) + L" " +
                      std::to_wstring(command);
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended;
}

void report(const char* how) {
  const bool minimised = waitFor([] { return IsIconic(owner) != FALSE; }, 5000);
  settle();
  // Given a moment's limit to go out of sight, not a fixed wait: polled.
  const bool hidden = waitFor([] { return !IsWindowVisible(box); }, 2000);
  std::printf("%-46s owner minimised %-3s  box visible %s\n", how, minimised ? "yes" : "no",
              hidden ? "no" : "yes");
  std::fflush(stdout);
  ShowWindow(owner, SW_RESTORE);  // from the probe's own other thread, as a restore would
  waitFor([] { return !IsIconic(owner); }, 5000);
  settle();
  if (!IsWindowVisible(box)) ShowWindow(box, SW_SHOWNA);
  waitFor([] { return IsWindowVisible(box) != FALSE; }, 2000);
  settle();
}

DWORD WINAPI driver(void*) noexcept {
  if (!waitFor(
          [] {
            return (box = FindWindowW(L"#32770", L"Probe")) != nullptr && IsWindowVisible(box);
          },
          10000)) {
    std::printf("no box came\n");
    std::exit(1);
  }
  std::printf("before: box visible %s\n", IsWindowVisible(box) ? "yes" : "no");
  if (!otherProgramShows(SW_SHOWMINNOACTIVE)) std::printf("the other program failed\n");
  report("other program's ShowWindow(SW_SHOWMINNOACTIVE)");
  if (!otherProgramShows(SW_MINIMIZE)) std::printf("the other program failed\n");
  report("other program's ShowWindow(SW_MINIMIZE)");
  PostMessageW(owner, WM_APP, 0, 0);
  report("the owner's own ShowWindow(SW_MINIMIZE)");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"show") {
    ShowWindow(reinterpret_cast<HWND>(std::wcstoull(argv[2], nullptr, 10)), _wtoi(argv[3]));
    return 0;
  }
  WNDCLASSW type{};
  type.lpfnWndProc = ownerProcedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"ProbeOwner";
  type.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  if (!RegisterClassW(&type)) return 1;
  owner = CreateWindowExW(0, L"ProbeOwner", L"Owner", WS_OVERLAPPEDWINDOW, 100, 100, 500, 400,
                          nullptr, nullptr, type.hInstance, nullptr);
  if (!owner) return 1;
  ShowWindow(owner, SW_SHOWNORMAL);
  SetForegroundWindow(owner);
  CloseHandle(CreateThread(nullptr, 0, driver, nullptr, 0, nullptr));
  MessageBoxW(owner, L"Erreur E/S 32.", L"Probe", MB_OK | MB_ICONSTOP);
  DestroyWindow(owner);
  return 0;
}
