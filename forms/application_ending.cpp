// The ways the program ends, and the shutdown step that each of them takes.
#include "forms/application.h"
#include "forms/form.h"
#include "forms/process_exit.h"
#include "forms/user_loops.h"

namespace forms {

// close-ends-loops-first
void TApplication::endByClose() {
  PostQuitMessage(0);
  quitPosted_ = true;
  endMenuOrMove();
}

void TApplication::endNow(int exitCode) {
  shutdown();
  exitProcess(exitCode);
}

void TApplication::shutdown() noexcept {
  if (shutDown_) return;
  shutDown_ = true;
  if (handle()) ShowOwnedPopups(handle(), FALSE);
  // Before the forms: a work's `done` may speak to them.
  pendingWork_.clear();
  mainForm_ = nullptr;
  focusedForm_ = nullptr;
  forms_.clear();
  destroy();
}

}  // namespace forms
