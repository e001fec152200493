#pragma once
// The windows a process creates, in order, seen from outside through the event Windows
// raises for every new window (EVENT_OBJECT_CREATE, out of context). The events reach this
// thread only while it takes its messages, and maybe later than the window's end: nothing
// is read from a window in the callback, only its handle is kept.
#include <windows.h>

#include <vector>

namespace wine_tests {

class WindowCreations {
 public:
  // Watches the process from now on; start it suspended to miss none of its windows.
  explicit WindowCreations(DWORD processId);
  WindowCreations(const WindowCreations&) = delete;
  WindowCreations& operator=(const WindowCreations&) = delete;
  ~WindowCreations();

  void takeEvents();
  // Whether the creation of this window has come in, and so every one before it.
  bool seen(HWND window) const;
  // The windows created before this one that no longer exist: windows thrown away.
  std::vector<HWND> thrownAwayBefore(HWND window) const;
  // Some event could not be recorded: what the test saw is incomplete.
  bool incomplete() const noexcept { return incomplete_; }

 private:
  static void CALLBACK created(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object,
                               LONG child, DWORD thread, DWORD time) noexcept;

  HWINEVENTHOOK hook_ = nullptr;
  std::vector<HWND> windows_;
  bool incomplete_ = false;
};

}  // namespace wine_tests
