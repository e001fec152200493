// The start and the message loop: the main form shown as the starter asked, then one message
// at a time until the quit.
#include "forms/application.h"
#include "forms/form.h"
#include "forms/startup_show_mode.h"

namespace forms {

// start-show-modes
void TApplication::run() {
  if (!mainForm_) return;
  switch (startupShowMode()) {
    case SW_SHOWMAXIMIZED:
      mainForm_->setWindowState(WindowState::Maximized);
      break;
    case SW_SHOWMINNOACTIVE:
      mainForm_->setWindowState(WindowState::Minimized);
      break;
    default:
      break;
  }
  try {
    showMainFormAsStarted();
  } catch (...) {
    // A show that Windows did not let activate fires the form's activation event here,
    // outside any window procedure: its error is the user's to read like any handler's,
    // and the program goes on.
    handleEventException(std::current_exception());
  }
  while (!loopEnded_) handleNextMessage();
}

void TApplication::showMainFormAsStarted() {
  started_ = true;
  if (mainForm_->windowState() == WindowState::Minimized) {
    // Only the taskbar button shows; the form appears, in its normal size, when the user
    // restores the program.
    mainForm_->setWindowState(WindowState::Normal);
    minimisedSinceFormShown_ = true;
    ShowWindow(handle(), SW_SHOWMINNOACTIVE);
    return;
  }
  mainForm_->show();
}

void TApplication::handleNextMessage() {
  MSG message;
  if (errorAfterLoop_ && !quitPosted_) {
    // error-ends-loop-first. Here no menu or move of the thread's turns any more: each runs
    // inside a message dispatched below. Where a close came first, the program ends without
    // the box.
    const std::u16string text = std::move(*errorAfterLoop_);
    errorAfterLoop_.reset();
    showErrorBox(text);
  } else if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      loopEnded_ = true;
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  } else {
    // Nothing queued: sleep until something arrives rather than spin.
    WaitMessage();
    return;
  }
  // A modal loop inside that message or box (a menu, a move, a message box) may have taken
  // the quit message and not posted it again: the close asked for is not lost with it.
  if (quitPosted_) loopEnded_ = true;
}

}  // namespace forms
