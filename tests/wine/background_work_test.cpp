// Work done on a thread of its own, whose end comes back to the window thread as a message.
#include "forms/background_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "forms/application.h"
#include "forms/unique_handle.h"
#include "replaced_import.h"

namespace {

using wine_tests::ReplacedImport;

// Wine's row post-queue-has-no-limit in docs/wine-differences.md.
// Windows refuses a post to a queue that already holds 10,000 messages (Wine's queue has no
// such limit, so the refusal is the test's own). The end of the notice's read came by one
// such post, and a refused one was lost: the form stayed empty, and the click the user meant
// to read it by ended the program.
std::atomic<int> refusalsLeft{0};
DWORD windowThread = 0;
FARPROC realPost = nullptr;

BOOL WINAPI postRefusedFromOtherThreads(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (GetCurrentThreadId() != windowThread && refusalsLeft.fetch_sub(1) > 0) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  return reinterpret_cast<decltype(&PostMessageW)>(reinterpret_cast<void*>(realPost))(
      window, message, wParam, lParam);
}

TEST(BackgroundWork, ItsEndComesBackThoughTheQueueRefusedTheFirstPosts) {
  forms::TApplication application;
  windowThread = GetCurrentThreadId();
  refusalsLeft = 3;
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  const ReplacedImport post(
      "user32.dll", "PostMessageW",
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&postRefusedFromOtherThreads)));
  realPost = post.original();
  bool done = false;
  application.runInBackground([] {}, [&done] { done = true; });

  MSG message;
  const DWORD deadline = GetTickCount() + 10000;
  while (!done && GetTickCount() < deadline) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      Sleep(10);
    }
  }
  EXPECT_TRUE(done) << "the work's end never came back";
  EXPECT_LT(refusalsLeft.load(), 3) << "the work's thread never posted";
}

// The thread tells of its end by a post, and has still to return after it: the program's end
// must not run beside it (ExitProcess's page: a thread ended while it holds a lock that the
// libraries' detach code then takes deadlocks the process). Here the post is followed by
// 300 ms more of the thread's own, and the work's end must wait them out, once the result is
// in too.
std::atomic<bool> postedFromTheThread{false};
std::atomic<bool> threadPastItsPost{false};

BOOL WINAPI postThenLinger(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  const BOOL posted = reinterpret_cast<decltype(&PostMessageW)>(reinterpret_cast<void*>(realPost))(
      window, message, wParam, lParam);
  if (GetCurrentThreadId() != windowThread) {
    postedFromTheThread = true;
    Sleep(300);
    threadPastItsPost = true;
  }
  return posted;
}

TEST(BackgroundWork, ItsEndWaitsForItsThreadOnceTheResultIsInToo) {
  forms::TApplication application;
  windowThread = GetCurrentThreadId();
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  const ReplacedImport post("user32.dll", "PostMessageW",
                            reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&postThenLinger)));
  realPost = post.original();
  auto work = std::make_unique<forms::BackgroundWork>([] {}, application.handle(), WM_APP + 77);
  const DWORD deadline = GetTickCount() + 10000;
  while (!(work->finished() && postedFromTheThread) && GetTickCount() < deadline) Sleep(5);
  ASSERT_TRUE(work->finished() && postedFromTheThread) << "the work's thread never posted";
  work.reset();
  EXPECT_TRUE(threadPastItsPost) << "the work's end came while its thread was still running";
  EXPECT_FALSE(forms::BackgroundWork::anyLeftBehind());
}

}  // namespace
