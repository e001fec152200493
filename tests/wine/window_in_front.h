#pragma once
// A window of the test's own that covers the work area and holds the foreground, as the window
// the user works in while Notice is minimised. Its own thread keeps its messages flowing,
// so that activation changes sent to it never wait on the test.
#include <windows.h>

#include <future>
#include <thread>

#include "notice_process.h"

namespace wine_tests {

class WindowInFront {
 public:
  WindowInFront();
  WindowInFront(const WindowInFront&) = delete;
  WindowInFront& operator=(const WindowInFront&) = delete;
  ~WindowInFront();

  HWND handle() const noexcept { return window_; }

 private:
  static void run(std::promise<HWND>& created) noexcept;
  std::promise<HWND> created_;
  std::thread thread_;
  HWND window_ = nullptr;
};

// Once Notice's restore is over, the window still has the foreground.
void expectForegroundKept(const WindowInFront& window, const NoticeProcess& process);
// And it still covers Notice's text: the user's click where the text is lands in it and
// ends nothing.
void expectStillInFront(const WindowInFront& window, const NoticeProcess& process);

// Wine's row taskbar-inside-work-area in docs/wine-differences.md.
// Whether the work area takes in the taskbar of Wine's desktop, where a maximised window
// then covers it: Windows leaves its taskbar out of the work area, Wine 10 leaves it in.
bool taskbarInWorkArea();

}  // namespace wine_tests
