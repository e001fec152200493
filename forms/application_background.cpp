// Work run on a thread of its own, and its `done` brought back to the window thread.
#include <algorithm>

#include "forms/application.h"
#include "forms/application_messages.h"

namespace forms {

void TApplication::runInBackground(std::function<void()> work, std::function<void()> done) {
  PendingWork pending;
  pending.done = std::move(done);
  pending.work =
      std::make_unique<BackgroundWork>(std::move(work), handle(), backgroundWorkDoneMessage);
  pendingWork_.push_back(std::move(pending));
}

void TApplication::finishBackgroundWork() {
  const auto finished = std::ranges::find_if(
      pendingWork_, [](const PendingWork& pending) { return pending.work->finished(); });
  if (finished == pendingWork_.end()) return;
  PendingWork taken = std::move(*finished);
  pendingWork_.erase(finished);
  requestReconcile();
  taken.work->takeResult();
  taken.done();
}

}  // namespace forms
