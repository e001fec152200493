// Waits until Notice.exe shows the notice: its window visible on the screen with its
// caption, and text in its text box. The run command takes its screenshot only then, so a
// picture of an empty screen is never passed off as the program.
//   await_notice.exe [SECONDS]   (default 60)
// Exit code 0 once the notice is shown; 1 if the time ran out, with what was seen; 2 if
// an error box came up instead, with its text.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kCaption[] = L"A l'attention de l'utilisateur";

// GetWindowText and GetWindowTextLength do not ask a window of another process for its
// text: the messages do.
LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &answer)
             ? static_cast<LRESULT>(answer)
             : 0;
}

std::wstring textOf(HWND window) {
  std::wstring text(static_cast<size_t>(ask(window, WM_GETTEXTLENGTH)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

// An error box of Notice.exe's: a dialog owned by one of its windows.
struct ErrorBoxSearch {
  DWORD processId = 0;
  HWND box = nullptr;
};

BOOL CALLBACK findErrorBox(HWND window, LPARAM found) noexcept {
  auto* search = reinterpret_cast<ErrorBoxSearch*>(found);
  wchar_t name[16] = {};
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window) && GetClassNameW(window, name, 16) &&
      std::wcscmp(name, L"#32770") == 0) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

std::string narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
  bytes.resize(bytes.size() - 1);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const DWORD seconds = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 60;
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
  const char* seen = "no window of Notice.exe";
  for (;;) {
    if (const HWND form = FindWindowW(L"TForm1", kCaption)) {
      DWORD processId = 0;
      GetWindowThreadProcessId(form, &processId);
      ErrorBoxSearch search{processId, nullptr};
      EnumWindows(findErrorBox, reinterpret_cast<LPARAM>(&search));
      if (search.box) {
        const HWND text = GetDlgItem(search.box, 0xFFFF);
        std::printf("Notice.exe shows an error box instead of the notice: %s\n",
                    narrow(text ? textOf(text) : textOf(search.box)).c_str());
        return 2;
      }
      const HWND memo = FindWindowExW(form, nullptr, L"TMemo", nullptr);
      if (!IsWindowVisible(form) || IsIconic(form)) {
        seen = "the notice window, but not shown on the screen";
      } else if (!memo || ask(memo, WM_GETTEXTLENGTH) == 0) {
        seen = "the notice window, but no text in it";
      } else {
        RECT frame{};
        GetWindowRect(form, &frame);
        std::printf("Notice.exe shows the notice: window at (%ld, %ld), %ld x %ld, %d characters\n",
                    frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                    static_cast<int>(ask(memo, WM_GETTEXTLENGTH)));
        return 0;
      }
    }
    if (GetTickCount64() > deadline) {
      std::printf("After %lu s: %s\n", seconds, seen);
      return 1;
    }
    Sleep(50);
  }
}
