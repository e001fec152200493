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
  // Waits a moment for the thread to return, cancelling a read it still waits in (see
  // abandon), and leaves it behind only if it cannot: even once its result is in, the thread
  // may still be posting its message and freeing what it held, and the end of the process
  // must not run beside it.
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  bool finished() const noexcept;
  // On the window thread, once finished(): rethrows the error that left the work, if any.
  // Never waits: the thread has nothing of the work's left to do by then.
  void takeResult();

  // Whether a work's thread was left behind, still in a read that would not give up: the
  // process must then end without running the C runtime's and the libraries' ending code
  // beside it (see exitProcess).
  static bool anyLeftBehind() noexcept;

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
  // Cancels the thread's blocking reads until it returns, for a bounded time: a read that
  // is cancelled may be followed by the next one, which blocks again.
  bool abandon() noexcept;

  std::shared_ptr<Shared> shared_;
  UniqueHandle thread_;
};

}  // namespace forms
