#pragma once
// Work that may wait on a slow disk or share, done on a thread of its own so that the
// windows keep answering meanwhile; what it leaves is taken up back on the window thread.
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "forms/unique_handle.h"

namespace forms {

class BackgroundWork {
 public:
  // Starts `work` on a new thread. Once it has returned, `finished` is posted to
  // `notified` (wParam 0, lParam 0), whose owner then calls takeResult() on this object.
  BackgroundWork(std::function<void()> work, HWND notified, UINT finished);
  // Gives a thread still waiting in a read a moment to give up, and leaves it behind only
  // if it cannot: the program is ending, and Windows ends the process's threads with it.
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  bool finished() const noexcept;
  // On the window thread, once finished(): rethrows the error that left the work, if any.
  void takeResult();

 private:
  // What the thread shares with this object; the thread holds its own reference, so that a
  // thread left behind at the end never touches memory that has gone.
  struct Shared {
    std::function<void()> work;
    HWND notified;
    UINT finished;
    std::atomic<bool> done{false};
    std::exception_ptr error;
  };
  static unsigned __stdcall run(void* shared) noexcept;

  std::shared_ptr<Shared> shared_;
  UniqueHandle thread_;
};

}  // namespace forms
