// The window rules at work: the facts read from Windows, the rules of portable/window_rules.inc
// decided from them, and their actions applied. Asked for after every event that can change
// what the windows should be (requestReconcile), once the current message is over.
#include "forms/application.h"
#include "forms/form.h"
#include "forms/user_loops.h"

namespace forms {

void TApplication::reconcile() {
  reconcilePosted_ = false;
  if (!started_ || shutDown_ || !mainForm_) return;
  applyWindowActions(decideWindowActions(readWindowFacts()));
}

WindowFacts TApplication::readWindowFacts() const noexcept {
  const HWND form = mainForm_->handle();
  const HWND box = errorBox();
  const HWND active = GetActiveWindow();
  WindowFacts facts;
  facts.applicationInSight = IsWindowVisible(handle()) != FALSE;
  facts.applicationMinimised = IsIconic(handle()) != FALSE;
  facts.formVisible = IsWindowVisible(form) != FALSE;
  facts.formMinimised = IsIconic(form) != FALSE;
  facts.programInFront = foregroundIsHere();
  facts.userLoop = menuOrMoveUnderWay();
  facts.boxUp = box != nullptr;
  facts.boxInSight = box && IsWindowVisible(box);
  facts.boxActive = box && active == box;
  facts.formActive = active == form;
  facts.keyboardInText = facts.formActive && mainForm_->holdsKeyboard();
  facts.applicationActive = active == handle();
  facts.minimisedSinceFormShown = minimisedSinceFormShown_;
  facts.firstSightToCome = focusedForm_ == nullptr;
  return facts;
}

// In the actions' order. A show may fire the form's activation event, whose error leaves
// from here and is told in the box: the actions after it wait for the next run.
void TApplication::applyWindowActions(const Decision& decision) {
  const auto asked = [&decision](Action action) { return decision.actions.has(action); };
  TForm& form = *mainForm_;
  if (asked(Action::ShowApplicationWindow)) {
    // As it was, minimised or not: ShowWindow would restore it. It activates nothing, so
    // it ends no menu or move of the user's: the taskbar button is never lost meanwhile.
    SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (asked(Action::HideForm)) hideMainForm();
  if (asked(Action::MinimiseApplication)) ShowWindow(handle(), SW_MINIMIZE);
  if (asked(Action::MinimiseApplicationQuietly)) ShowWindow(handle(), SW_SHOWMINNOACTIVE);
  // Forgotten before the show, whose activation event may leave with an error.
  if (asked(Action::ForgetMinimise)) minimisedSinceFormShown_ = false;
  if (asked(Action::ShowFormActivated)) form.show(Activation::Activate);
  if (asked(Action::ShowFormQuietly)) form.show(Activation::Unchanged);
  const HWND box = errorBox();
  if (asked(Action::ShowBox) && box) ShowWindow(box, SW_SHOWNA);
  if (asked(Action::ActivateBox) && box) activateErrorBox(box);
  if (asked(Action::BringFormToFront)) form.bringToFront();
  if (asked(Action::LeaveNoActiveWindow)) leaveNoActiveWindowBehind();
  if (asked(Action::FireFirstSight)) form.fireOnActivateIfFirstInSight();
}

// keyboard-to-text. Windows activates the application window when its taskbar button is
// clicked, and gives it the focus: keys typed then would go nowhere until the rules' next
// run. The form in sight and usable takes the keyboard at once, as the rules would have it.
// Not inside the user's menu: the taskbar button's own menu is the application window's, and
// taking the activation from it would end that menu under the user's pointer.
void TApplication::passKeyboardToMainForm() {
  if (shutDown_ || !mainForm_ || !foregroundIsHere() || menuOrMoveUnderWay()) return;
  const HWND form = mainForm_->handle();
  if (!IsWindowVisible(form) || IsIconic(form) || IsIconic(handle()) || !IsWindowEnabled(form)) {
    return;
  }
  mainForm_->bringToFront();
}

// no-active-window-behind: the one place the rules allow for Wine, by the row
// background-activation-raises-window of docs/wine-differences.md. Windows gives the focus to a window it restores from minimised
// even when the restore was not to activate it, which makes it the active window of its
// thread while another program keeps the foreground. Windows brings an activated window to
// the top only where its program holds the foreground (SetActiveWindow's documentation);
// Wine raises the form that the hidden window hands the activation on to over the user's
// window, where the user's next click would end the program. With no active window left,
// the program's next switch to the front activates the hidden window again, and the rules
// pass the activation on to the form then.
void TApplication::leaveNoActiveWindowBehind() { SetActiveWindow(nullptr); }

void TApplication::activateErrorBox(HWND box) const noexcept {
  SetForegroundWindow(box);
  if (GetActiveWindow() != box) SetActiveWindow(box);
}

bool TApplication::foregroundIsHere() const noexcept {
  // The foreground, not the thread's active window: Windows gives the focus to a window
  // restored from minimised, which makes it active within its own thread even when the
  // restore did not activate it and another program keeps the foreground.
  // Any window of this thread counts: the application window, the windows it owns, and
  // those the system makes for the thread (Wine's input method window took the foreground
  // from an error box that another program hid: input-method-window-takes-foreground in
  // docs/wine-differences.md).
  const HWND foreground = GetForegroundWindow();
  return foreground && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId();
}

}  // namespace forms
