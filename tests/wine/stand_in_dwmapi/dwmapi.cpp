// A dwmapi.dll of the tests' own, put in the system folder of a Wine of the DWM test's own in
// place of Wine's. It says that the desktop is composed, as Windows 7 with Aero and every
// later Windows does, so that the program gives Windows everything it gives a composed
// desktop; and it writes down each call it takes, one line a call, in the file that
// NOTICE_DWM_LOG names, for the test to read: what reached the DWM, not what the program says
// it sent. Its first line, written as it is loaded, tells the test that it was loaded at all.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "forms/unique_handle.h"

namespace {

// Appends one line in one write, so that lines never interleave. Without NOTICE_DWM_LOG
// nothing is written, and the test that expected a log fails for want of it.
void record(const char* format, ...) noexcept {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"NOTICE_DWM_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (written <= 0) return;
  const auto size = static_cast<DWORD>(
      written < static_cast<int>(sizeof line) - 2 ? written : static_cast<int>(sizeof line) - 2);
  line[size] = '\n';
  const forms::UniqueHandle file(CreateFileW(path, FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD done = 0;
  WriteFile(file.get(), line, size + 1, &done, nullptr);
}

unsigned long long number(HWND window) noexcept {
  return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window));
}

struct Search {
  const wchar_t* className;
  HWND found;
};

// Windows calls this: it must not throw.
BOOL CALLBACK matchOwnTopLevel(HWND window, LPARAM parameter) noexcept {
  auto& search = *reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner != GetCurrentProcessId() || std::wcscmp(name, search.className) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

HWND ownTopLevel(const wchar_t* className) noexcept {
  Search search{className, nullptr};
  EnumWindows(matchOwnTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// The functions Notice.exe looks up, with dwmapi.h's signatures; declared here rather than
// through dwmapi.h, which declares them imported.
extern "C" {

__declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) noexcept {
  record("DwmIsCompositionEnabled");
  if (!enabled) return E_INVALIDARG;
  *enabled = TRUE;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) noexcept {
  DWORD given = 0;
  if (value && size >= sizeof given) given = *static_cast<const DWORD*>(value);
  record("DwmSetWindowAttribute window=%llu attribute=%lu value=%lu size=%lu", number(window),
         static_cast<unsigned long>(attribute), static_cast<unsigned long>(given),
         static_cast<unsigned long>(size));
  return S_OK;
}

// With what the picture would show at that moment: the notice window's size, the length of
// its text box's text, whether an error box of the program's stands (shown or not), and
// whether the window is enabled: an error box disables its owner while it stands.
__declspec(dllexport) HRESULT WINAPI DwmInvalidateIconicBitmaps(HWND window) noexcept {
  const HWND form = ownTopLevel(L"TForm1");
  const HWND memo = form ? FindWindowExW(form, nullptr, L"TMemo", nullptr) : nullptr;
  RECT bounds{};
  if (form) GetWindowRect(form, &bounds);
  record("DwmInvalidateIconicBitmaps window=%llu form=%ldx%ld text=%d box=%d enabled=%d",
         number(window), static_cast<long>(bounds.right - bounds.left),
         static_cast<long>(bounds.bottom - bounds.top), memo ? GetWindowTextLengthW(memo) : -1,
         ownTopLevel(L"#32770") ? 1 : 0, IsWindowEnabled(window) ? 1 : 0);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    DwmSetIconicThumbnail(HWND window, HBITMAP bitmap, DWORD flags) noexcept {
  BITMAP described{};
  const bool known = bitmap && GetObjectW(bitmap, sizeof described, &described) != 0;
  record("DwmSetIconicThumbnail window=%llu width=%ld height=%ld bits=%u flags=%lu", number(window),
         known ? static_cast<long>(described.bmWidth) : -1L,
         known ? static_cast<long>(described.bmHeight) : -1L,
         known ? static_cast<unsigned>(described.bmBitsPixel) : 0u,
         static_cast<unsigned long>(flags));
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    DwmSetIconicLivePreviewBitmap(HWND window, HBITMAP bitmap, POINT* /*offset*/,
                                  DWORD flags) noexcept {
  BITMAP described{};
  const bool known = bitmap && GetObjectW(bitmap, sizeof described, &described) != 0;
  record("DwmSetIconicLivePreviewBitmap window=%llu width=%ld height=%ld flags=%lu", number(window),
         known ? static_cast<long>(described.bmWidth) : -1L,
         known ? static_cast<long>(described.bmHeight) : -1L, static_cast<unsigned long>(flags));
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/) noexcept {
  if (reason == DLL_PROCESS_ATTACH) {
    record("loaded process=%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  }
  return TRUE;
}

}  // extern "C"
