#include "notice_process.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace wine_tests {
namespace {

struct Search {
  DWORD processId;
  const wchar_t* className;
  bool mustBeVisible;
  HWND found;
};

// Windows calls this: it must not throw, so it compares names without allocating.
BOOL CALLBACK matchTopLevel(HWND window, LPARAM parameter) noexcept {
  auto& search = *reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (owner == search.processId && wcscmp(name, search.className) == 0 &&
      (!search.mustBeVisible || IsWindowVisible(window))) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// The test's environment with `changes` over it, as CreateProcessW takes it: each variable
// as NAME=value and a NUL, sorted by name without regard to case, and a NUL at the end.
std::wstring environmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  const auto nameOf = [](const std::wstring& entry) {
    return entry.substr(0, entry.find(L'=', 1));
  };
  const auto sameName = [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
  };
  std::vector<std::wstring> entries;
  const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> inherited(
      GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
  for (const wchar_t* entry = inherited.get(); entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    const bool changed = std::ranges::any_of(
        changes, [&](const auto& change) { return sameName(nameOf(text), change.first); });
    if (!changed) entries.push_back(text);
  }
  for (const auto& [name, value] : changes) entries.push_back(name + L"=" + value);
  std::ranges::sort(entries, [&](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
  });
  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

}  // namespace

std::filesystem::path builtNotice() {
  // NOTICE_EXE in the environment names another copy, such as the one in the package.
  // Both are Unix paths; Wine shows the Unix root as drive Z:.
  const wchar_t* chosen = _wgetenv(L"NOTICE_EXE");
  std::wstring path = chosen ? chosen : std::filesystem::path(NOTICE_EXE).wstring();
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path.starts_with(L"\\") ? L"Z:" + path : path;
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  path_ =
      std::filesystem::temp_directory_path() /
      (L"notice-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::wstring& name, const std::string& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write a test file");
}

NoticeProcess::NoticeProcess(const StartOptions& options) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (options.showMode) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = *options.showMode;
  }
  std::wstring commandLine = L"\"" + options.program.wstring() + L"\"";
  const std::wstring folder = options.folder.wstring();
  std::wstring environment;
  DWORD flags = options.suspended ? CREATE_SUSPENDED : 0;
  if (!options.environment.empty()) {
    environment = environmentBlock(options.environment);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  if (!CreateProcessW(options.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                      environment.empty() ? nullptr : environment.data(),
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info_)) {
    throw std::runtime_error("CreateProcess failed: " + std::to_string(GetLastError()));
  }
}

void NoticeProcess::resume() const {
  if (ResumeThread(info_.hThread) == static_cast<DWORD>(-1)) {
    throw std::runtime_error("ResumeThread failed: " + std::to_string(GetLastError()));
  }
}

NoticeProcess::~NoticeProcess() {
  if (running()) {
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

HWND findTopLevel(DWORD processId, const wchar_t* wanted, bool mustBeVisible) noexcept {
  Search search{processId, wanted, mustBeVisible, nullptr};
  EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND NoticeProcess::waitForTopLevel(const wchar_t* wanted, bool mustBeVisible,
                                    std::chrono::milliseconds timeout) const {
  HWND found = nullptr;
  eventually(
      [&] { return (found = findTopLevel(info_.dwProcessId, wanted, mustBeVisible)) != nullptr; },
      timeout);
  return found;
}

HWND NoticeProcess::memo(std::chrono::milliseconds timeout) const {
  // The form's window exists, hidden, a moment before its text box: under emulation, where
  // the 32-bit program runs slower, long enough for a search to find it in between.
  HWND found = nullptr;
  eventually(
      [&] {
        const HWND owner = findTopLevel(info_.dwProcessId, L"TForm1", false);
        return owner && (found = FindWindowExW(owner, nullptr, L"TMemo", nullptr)) != nullptr;
      },
      timeout);
  return found;
}

std::optional<DWORD> NoticeProcess::waitForExit(std::chrono::milliseconds timeout) const {
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::optional<FILETIME> NoticeProcess::exitTime() const {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (running() || !GetProcessTimes(info_.hProcess, &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return exited;
}

std::wstring windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length)) {
    return L"<no answer>";
  }
  return textStart(window, length);
}

std::size_t textLength(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length);
  return length;
}

std::wstring textStart(HWND window, std::size_t longest) {
  std::wstring text(longest + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 10000, &copied);
  text.resize(copied);
  return text;
}

std::wstring lineHolding(HWND textBox, std::size_t index) {
  DWORD_PTR line = 0;
  SendMessageTimeoutW(textBox, EM_LINEFROMCHAR, index, 0, SMTO_ABORTIFHUNG, 10000, &line);
  return lineAt(textBox, line);
}

std::wstring lineAt(HWND textBox, std::size_t line) {
  // EM_GETLINE takes the buffer's size in its first character.
  std::wstring text(4096, L'\0');
  text[0] = static_cast<wchar_t>(text.size());
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(textBox, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 10000, &copied);
  text.resize(copied);
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring messageBoxText(HWND box) { return windowText(GetDlgItem(box, 0xFFFF)); }

void pressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

GUITHREADINFO keyboardOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (!thread || !GetGUIThreadInfo(thread, &gui)) gui.hwndActive = gui.hwndFocus = nullptr;
  return gui;
}

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT clientRectOnScreen(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool textBoxFillsForm(HWND form, HWND textBox) {
  const RECT client = clientRectOnScreen(form);
  const RECT box = windowRect(textBox);
  return EqualRect(&client, &box) != FALSE;
}

}  // namespace wine_tests
