#pragma once
// Drives the real Notice.exe from outside, as a user or Windows would: starts it in a
// folder of its own, finds its windows, reads them, and waits for its exit code.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wine_tests {

using namespace std::chrono_literals;

// Notice.exe as built (or as NOTICE_EXE names it), in the Windows form of its path.
std::filesystem::path builtNotice();

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  const std::filesystem::path& path() const noexcept { return path_; }
  // Writes bytes exactly as given (no text-mode translation).
  void write(const std::wstring& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

struct StartOptions {
  std::filesystem::path program = builtNotice();
  std::filesystem::path folder;  // the current folder of the new process
  std::optional<WORD> showMode;  // STARTF_USESHOWWINDOW with this value when given
  bool suspended = false;        // started suspended, to watch it from its first step on
  // Variables set in the new process's environment, over the test's own; the rest inherited.
  std::vector<std::pair<std::wstring, std::wstring>> environment;
};

class NoticeProcess {
 public:
  explicit NoticeProcess(const StartOptions& options);
  NoticeProcess(const NoticeProcess&) = delete;
  NoticeProcess& operator=(const NoticeProcess&) = delete;
  // A process still running at the end of a test is ended: no test leaves one behind.
  ~NoticeProcess();

  DWORD id() const noexcept { return info_.dwProcessId; }
  // Lets a process started suspended run.
  void resume() const;

  // The process's top-level window of the class, visible or not; null after the timeout.
  HWND waitForTopLevel(const wchar_t* className, bool mustBeVisible,
                       std::chrono::milliseconds timeout = 10s) const;
  HWND form(std::chrono::milliseconds timeout = 10s) const {
    return waitForTopLevel(L"TForm1", true, timeout);
  }
  HWND applicationWindow() const { return waitForTopLevel(L"TApplication", false); }
  HWND messageBox(std::chrono::milliseconds timeout = 10s) const {
    return waitForTopLevel(L"#32770", true, timeout);
  }
  // The form's text box; null if there is none after the timeout.
  HWND memo(std::chrono::milliseconds timeout = 10s) const;

  // The exit code, or nothing if the process is still running after the timeout.
  std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout = 10s) const;
  bool running() const { return !waitForExit(0ms); }
  // When the process ended, as GetProcessTimes tells it; nothing while it runs.
  std::optional<FILETIME> exitTime() const;

 private:
  PROCESS_INFORMATION info_{};
};

// The process's first top-level window of the class, visible or not; null if none.
HWND findTopLevel(DWORD processId, const wchar_t* className, bool mustBeVisible) noexcept;

// What a window shows: WM_GETTEXT, which also reads a control of another process.
std::wstring windowText(HWND window);
// Wine's row cross-process-gettext-unanswered in docs/wine-differences.md.
// The length of that text (WM_GETTEXTLENGTH), and its first characters only: Wine 10 never
// answers a WM_GETTEXT across processes for a buffer of a million characters or more.
std::size_t textLength(HWND window);
std::wstring textStart(HWND window, std::size_t longest);
// The text box's line that holds the character at this index (EM_GETLINE).
std::wstring lineHolding(HWND textBox, std::size_t index);
// The text box's line of this number (EM_GETLINE).
std::wstring lineAt(HWND textBox, std::size_t line);
std::wstring className(HWND window);
// The text of a message box: its static control, id 0xFFFF.
std::wstring messageBoxText(HWND box);
// Presses OK on a message box of another process.
void pressOk(HWND box);

// The keyboard of the window's thread: its active window and the window with the focus,
// both null when it has none (or is gone).
GUITHREADINFO keyboardOf(HWND window);

RECT windowRect(HWND window);
// The client area in screen coordinates.
RECT clientRectOnScreen(HWND window);

// True when the text box covers the form's client area exactly.
bool textBoxFillsForm(HWND form, HWND textBox);

// Waits until the condition holds or the timeout passes; returns the last answer.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(20);
  }
}

}  // namespace wine_tests
