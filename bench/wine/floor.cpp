// The floor for loading a notice: the least a program can do to show contenu.txt in
// the same kind of text box as Notice.exe. It opens a 696x480 window filled by a
// read-only multi-line EDIT with the same styles and font, and on the first activation
// (when Notice.exe loads too) reads the file in one ReadFile, decodes it in one
// MultiByteToWideChar and hands the text over in one WM_SETTEXT.
//
// It applies no line rules: the benchmark's notices are plain ASCII lines ending in
// CR LF, for which Notice.exe's reader produces exactly these characters (load_timer
// checks that both text boxes end up with the same text). Whatever Notice.exe spends
// beyond this program is the price of its reader, its class layer and its start-up.
//
// Exit code 0 when closed normally; 1 when the notice cannot be read, 2 when the
// window cannot be made, so that load_timer sees a failure instead of waiting.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kWindowClass[] = L"NoticeFloor";
constexpr int kWindowWidth = 696;
constexpr int kWindowHeight = 480;
constexpr UINT_PTR kTextBoxId = 1;

struct FloorState {
  HWND textBox = nullptr;
  HFONT font = nullptr;
  bool loaded = false;
  int exitCode = 0;
};

FloorState state;

// The whole file as UTF-16 text of the ANSI code page; false if it cannot be read.
bool readWholeFile(const wchar_t* path, std::wstring& text) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size{};
  // The benchmark's notices are a few MiB: one read, one decode, both counted in int.
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < INT_MAX) {
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
        got == bytes.size()) {
      const int length = static_cast<int>(bytes.size());
      const int units =
          length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
      text.assign(static_cast<std::size_t>(units), L'\0');
      ok = length == 0 || (units > 0 && MultiByteToWideChar(CP_ACP, 0, bytes.data(), length,
                                                            text.data(), units) == units);
    }
  }
  CloseHandle(file);
  return ok;
}

// Called from the window procedure: an error (no memory for the text) ends the run with 1
// rather than unwind through Windows' frames.
void loadNotice(HWND window) noexcept try {
  std::wstring text;
  if (!readWholeFile(L"contenu.txt", text) ||
      !SendMessageW(state.textBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) {
    state.exitCode = 1;
    DestroyWindow(window);
  }
} catch (...) {
  state.exitCode = 1;
  DestroyWindow(window);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_CREATE: {
      RECT client{};
      GetClientRect(window, &client);
      // Notice.exe's text box: read-only, both scroll bars, lines wrapped (no
      // ES_AUTOHSCROLL), sunken edge, no length limit.
      state.textBox =
          CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_HSCROLL |
                              WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                          0, 0, client.right, client.bottom, window,
                          reinterpret_cast<HMENU>(kTextBoxId), GetModuleHandleW(nullptr), nullptr);
      if (!state.textBox) return -1;
      state.font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH, L"MS Sans Serif");
      SendMessageW(state.textBox, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
      SendMessageW(state.textBox, EM_LIMITTEXT, 0, 0);
      return 0;
    }
    case WM_SIZE:
      if (state.textBox) {
        MoveWindow(state.textBox, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // Notice.exe reads its notice on the first activation; so does the floor, so
      // that both pay for painting the window before the text arrives.
      if (LOWORD(wParam) != WA_INACTIVE && !state.loaded) {
        state.loaded = true;
        SetFocus(state.textBox);
        loadNotice(window);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (state.textBox) SetFocus(state.textBox);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(state.exitCode);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showMode) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass)) return 2;

  const HWND window = CreateWindowExW(0, kWindowClass, L"Notice floor", WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, kWindowWidth, kWindowHeight,
                                      nullptr, nullptr, instance, nullptr);
  if (!window) return 2;
  ShowWindow(window, showMode);
  UpdateWindow(window);

  MSG message;
  int result = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      result = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) {
      result = 2;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (state.font) DeleteObject(state.font);
  return result;
}
