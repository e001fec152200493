#include "forms/background_work.h"

#include <process.h>

#include "forms/os_error.h"

namespace forms {
namespace {

std::atomic<bool> leftBehind{false};

}  // namespace

BackgroundWork::BackgroundWork(std::function<void()> work, HWND notified, UINT finished)
    : shared_(std::make_shared<Shared>()) {
  shared_->work = std::move(work);
  shared_->notified = notified;
  shared_->finished = finished;
  auto* forThread = new std::shared_ptr<Shared>(shared_);
  // _beginthreadex rather than CreateThread: the work uses the C runtime.
  const auto thread = _beginthreadex(nullptr, 0, run, forThread, 0, nullptr);
  if (thread == 0) {
    const EOSError error(GetLastError(), u"_beginthreadex");
    delete forThread;
    throw error;
  }
  thread_ = UniqueHandle(reinterpret_cast<HANDLE>(thread));
}

BackgroundWork::~BackgroundWork() {
  if (thread_ && !abandon()) leftBehind.store(true);
}

bool BackgroundWork::abandon() noexcept {
  // Half a second in all, so that a close still ends the program within a second.
  constexpr DWORD patience = 500;  // milliseconds
  constexpr DWORD step = 20;
  for (DWORD waited = 0; waited < patience; waited += step) {
    // A read that waits on a share that does not answer, or on a pipe that is not written.
    CancelSynchronousIo(thread_.get());
    if (WaitForSingleObject(thread_.get(), step) == WAIT_OBJECT_0) return true;
  }
  return false;
}

bool BackgroundWork::finished() const noexcept { return shared_->done.load(); }

void BackgroundWork::takeResult() {
  // `done` is set after the error, and read here with the same ordering.
  if (shared_->error) std::rethrow_exception(shared_->error);
}

bool BackgroundWork::anyLeftBehind() noexcept { return leftBehind.load(); }

unsigned __stdcall BackgroundWork::run(void* parameter) noexcept {
  const std::unique_ptr<std::shared_ptr<Shared>> owned(
      static_cast<std::shared_ptr<Shared>*>(parameter));
  Shared& shared = **owned;
  try {
    shared.work();
  } catch (...) {
    shared.error = std::current_exception();
  }
  shared.done.store(true);
  // The window thread learns of the end only by this message. A queue that is full (10,000
  // messages) refuses it: it is tried again until it goes, or until the window is gone, the
  // program having ended meanwhile.
  constexpr DWORD retryAfter = 50;  // milliseconds
  while (!PostMessageW(shared.notified, shared.finished, 0, 0) && IsWindow(shared.notified)) {
    Sleep(retryAfter);
  }
  return 0;
}

}  // namespace forms
