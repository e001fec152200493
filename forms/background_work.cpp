#include "forms/background_work.h"

#include <process.h>

#include "forms/os_error.h"

namespace forms {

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
  if (!thread_ || finished()) return;
  // A read that waits on a share that does not answer, or on a pipe that is not written.
  CancelSynchronousIo(thread_.get());
  constexpr DWORD patience = 500;  // milliseconds
  WaitForSingleObject(thread_.get(), patience);
}

bool BackgroundWork::finished() const noexcept { return shared_->done.load(); }

void BackgroundWork::takeResult() {
  WaitForSingleObject(thread_.get(), INFINITE);  // it has only its return left to do
  if (shared_->error) std::rethrow_exception(shared_->error);
}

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
  PostMessageW(shared.notified, shared.finished, 0, 0);
  return 0;
}

}  // namespace forms
