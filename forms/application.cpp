#include "forms/application.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "forms/box_watch.h"
#include "forms/form.h"
#include "forms/os_error.h"
#include "forms/user_loops.h"
#include "forms/wide_text.h"
#include "portable/error_text.h"
#include "portable/exception.h"
#include "portable/title_rule.h"
#include "portable/utf.h"

namespace forms {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t applicationClassName[] = L"TApplication";
// The show mode for "whatever the starter did not say".
constexpr int showDefault = SW_SHOWDEFAULT;
// Posted to the application window: the windows are set right once the message that
// changed them is over, and not inside another program's call.
constexpr UINT reconcileMessage = WM_APP + 1;
// Posted to the application window by a background work that has returned.
constexpr UINT backgroundWorkDoneMessage = WM_APP + 5;

std::u16string executablePath() {
  // Long paths are kept whole: the buffer grows until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throwLastError(u"GetModuleFileName");
    if (length < path.size()) {
      path.resize(length);
      return fromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

std::u16string systemLowerCase(std::u16string_view text) {
  std::u16string lower(text);
  if (!lower.empty()) {
    CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
  }
  return lower;
}

int startupShowMode() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : showDefault;
}

// Where the application window stands: in the middle of the screen, with no size at all.
POINT screenCentre() {
  return {GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
}

std::u16string messageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->message();
  if (dynamic_cast<const std::bad_alloc*>(&error)) return u"Mémoire insuffisante";
  return fromAscii(error.what());
}

// The thread's enabled top-level windows other than a modal box's owner, disabled while the
// box is up and enabled again afterwards (those that still exist): the visible ones, and the
// forms out of sight, which may come back while the box is up (the notice is read in the
// background, and its error may come while the minimised program keeps the form hidden). The owner
// is left to the box: it disables its owner only if it finds it enabled, and enables it again only
// if it disabled it, before it destroys itself, so that the activation comes back to the owner as
// the box goes. An owner disabled here would still be disabled then, no window of the program could
// take the activation, and Windows would hand it to another program.
class DisabledThreadWindows {
 public:
  explicit DisabledThreadWindows(HWND boxOwner) : boxOwner_(boxOwner) {
    EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(this));
    for (const HWND window : windows_) EnableWindow(window, FALSE);
  }
  DisabledThreadWindows(const DisabledThreadWindows&) = delete;
  DisabledThreadWindows& operator=(const DisabledThreadWindows&) = delete;
  ~DisabledThreadWindows() {
    for (const HWND window : windows_) {
      if (IsWindow(window)) EnableWindow(window, TRUE);
    }
  }

 private:
  // Windows calls this, so nothing may leave it: a window that cannot be recorded for
  // lack of memory simply stays enabled, and the enumeration stops there.
  static BOOL CALLBACK collect(HWND window, LPARAM self) noexcept {
    auto& disabled = *reinterpret_cast<DisabledThreadWindows*>(self);
    if (window == disabled.boxOwner_ || !IsWindowEnabled(window) ||
        (!IsWindowVisible(window) && GetWindow(window, GW_OWNER) != disabled.boxOwner_)) {
      return TRUE;
    }
    try {
      disabled.windows_.push_back(window);
      return TRUE;
    } catch (...) {
      return FALSE;
    }
  }
  HWND boxOwner_;
  std::vector<HWND> windows_;
};

}  // namespace

TApplication::TApplication() : title_(applicationTitle(executablePath(), systemLowerCase)) {
  Application = this;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = LoadIconW(instance, L"MAINICON");
  registerClass(applicationClassName, icon_, LoadCursorW(nullptr, IDC_ARROW));
  // Zero-sized, so never seen itself; it exists for its taskbar button and as owner.
  const POINT centre = screenCentre();
  create({applicationClassName, wide(title_),
          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, centre.x,
          centre.y, 0, 0, nullptr});
  if (const HMENU menu = GetSystemMenu(handle(), FALSE)) {
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND);
  }
  picture_.attach(handle());
}

TApplication::~TApplication() {
  shutdown();
  if (Application == this) Application = nullptr;
}

void TApplication::adopt(std::unique_ptr<TForm> form) {
  TForm* const adopted = form.get();
  forms_.push_back(std::move(form));
  if (!mainForm_) mainForm_ = adopted;
}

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
  while (!terminated_) handleNextMessage();
}

void TApplication::showMainFormAsStarted() {
  started_ = true;
  if (mainForm_->windowState() == WindowState::Minimized) {
    // Only the taskbar button shows; the form appears, in its normal size, when the user
    // restores the program.
    mainForm_->setWindowState(WindowState::Normal);
    formOwedByRestore_ = true;
    ShowWindow(handle(), SW_SHOWMINNOACTIVE);
    return;
  }
  mainForm_->show();
}

void TApplication::handleNextMessage() {
  MSG message;
  if (errorAfterLoop_ && !quitPosted_) {
    // Here no menu or move of the thread's turns any more: each runs inside a message
    // dispatched below. Where a close came first, the program ends without the box.
    const std::u16string text = std::move(*errorAfterLoop_);
    errorAfterLoop_.reset();
    showErrorBox(text);
  } else if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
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
  if (quitPosted_) terminated_ = true;
}

void TApplication::terminate() {
  PostQuitMessage(0);
  quitPosted_ = true;
  endUserLoops();
}

void TApplication::endNow(int exitCode) {
  shutdown();
  endProcess(exitCode);
}

void TApplication::showTaskbarButton() {
  if (!IsWindowVisible(handle())) ShowWindow(handle(), SW_SHOWNOACTIVATE);
}

void TApplication::minimize() {
  if (IsIconic(handle())) return;
  hideMainForm();
  ShowWindow(handle(), SW_MINIMIZE);
}

void TApplication::restore() {
  if (IsIconic(handle())) ShowWindow(handle(), SW_RESTORE);
}

void TApplication::hideMainForm() {
  // The rules are the main form's. Windows hides any other form with the minimised
  // application window that owns it, and shows it again with the restore.
  if (mainForm_ && IsWindowVisible(mainForm_->handle())) ShowWindow(mainForm_->handle(), SW_HIDE);
}

void TApplication::requestReconcileOf(void* application) noexcept {
  static_cast<TApplication*>(application)->requestReconcile();
}

void TApplication::requestReconcile() noexcept {
  if (reconcilePosted_ || shutDown_ || !handle()) return;
  reconcilePosted_ = PostMessageW(handle(), reconcileMessage, 0, 0) != FALSE;
}

// The rules, in the order they are applied, each from what Windows says at that moment.
// "In front": the foreground window is one of the program's. Each rule acts only where the
// windows differ from it, so a run that finds them right does nothing, and the events of
// its own changes end in such a run. A show ends the run: the form's activation event may
// report an error, whose box changes every fact, and the show's events bring the next run.
//
//   the application window out of sight  -> back in sight, not activated: it is the taskbar
//                                           button, the one way back
//   in front, a menu in sight, or a       -> nothing more: the loop is the user's until the
//     window being moved or sized            user ends it; the menu's close, or the loop's
//                                            end, runs the rules again
//   the form minimised on its own         -> the application minimised instead, activated
//                                           only where the program was in front: the form
//                                           has no taskbar button to come back by
//   the application minimised             -> the form out of sight, and nothing more
//   the form out of sight, and a restore  -> the form in sight: activated where the program
//     (or a minimised start) since, or        is in front with no box up, else left behind
//     the program in front                    the user's window
//   in front, the error box up            -> the box in sight and active
//   in front, no box                      -> the form active, the keyboard in its text
//   behind, no box, the hidden window     -> no active window (see below)
//     active
//   the form in sight for the first time  -> its activation event: the notice is read
//
// The rules that stand elsewhere, each in one place:
//   the keyboard goes to the text          TForm::focusActiveControl, whenever the form is
//                                          activated, focused or enabled while active; and
//                                          passKeyboardToMainForm, the moment Windows gives
//                                          it to the application window in front
//   the error box                          showException: what it disables, the capture it
//                                          cancels, the reply to another program's call, the
//                                          watch that brings the rules when another program
//                                          hides or moves it, the activation after OK
//   the form's own minimise button         minimises the application instead (TForm's
//                                          WM_SYSCOMMAND)
//   the start's show modes                 run and showMainFormAsStarted
//   the text box fills the form            TForm::realign, on every WM_SIZE
//   the form centred once                  TForm::show, at its first show
//   the application window never grows     WM_GETMINMAXINFO below
//   a close ends any menu or move first    terminate
//   an error ends any menu in sight or     showException
//     move first; its box comes once the
//     loop is over
void TApplication::reconcile() {
  reconcilePosted_ = false;
  if (!started_ || shutDown_ || !mainForm_) return;
  TForm& form = *mainForm_;

  if (!IsWindowVisible(handle())) {
    // As it was, minimised or not: ShowWindow would restore it. It activates nothing, so
    // it ends no menu or move of the user's: the taskbar button is never lost meanwhile.
    SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (userWorksInALoop()) return;
  const bool inFront = foregroundIsHere();
  const HWND box = errorBox();
  if (IsIconic(form.handle()) && IsWindowVisible(form.handle()) && !IsIconic(handle())) {
    hideMainForm();
    ShowWindow(handle(), inFront ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
  }
  if (IsIconic(handle())) {
    hideMainForm();
    return;
  }
  const bool formInSight = IsWindowVisible(form.handle()) && !IsIconic(form.handle());
  if (!formInSight && (formOwedByRestore_ || inFront)) {
    form.show(inFront && !box ? Activation::Activate : Activation::Unchanged);
    formOwedByRestore_ = false;
    return;
  }
  formOwedByRestore_ = false;
  if (inFront && box) {
    if (!IsWindowVisible(box)) ShowWindow(box, SW_SHOWNA);
    if (GetActiveWindow() != box) activateErrorBox(box);
  } else if (inFront) {
    if (GetActiveWindow() != form.handle() || !form.holdsKeyboard()) form.bringToFront();
  } else if (!box && GetActiveWindow() == handle()) {
    leaveNoActiveWindowBehind();
  }
  form.fireOnActivateIfFirstInSight();
}

// Windows activates the application window when its taskbar button is clicked, and gives
// it the focus: keys typed then would go nowhere until the rules' next run. The form in
// sight and usable takes the keyboard at once, as the rules would have it. Not inside the
// user's menu: the taskbar button's own menu is the application window's, and taking the
// activation from it would end that menu under the user's pointer.
void TApplication::passKeyboardToMainForm() {
  if (shutDown_ || !mainForm_ || userWorksInALoop() || !foregroundIsHere()) return;
  const HWND form = mainForm_->handle();
  if (!IsWindowVisible(form) || IsIconic(form) || IsIconic(handle()) || !IsWindowEnabled(form)) {
    return;
  }
  mainForm_->bringToFront();
}

// Wine's way, and the one place the rules allow for it. Windows gives the focus to a window
// it restores from minimised even when the restore was not to activate it, which makes it
// the active window of its thread while another program keeps the foreground. Windows
// brings an activated window to the top only where its program holds the foreground
// (SetActiveWindow's documentation); Wine raises the form that the hidden window hands the
// activation on to over the user's window, where the user's next click would end the
// program. With no active window left, the program's next switch to the front activates
// the hidden window again, and the rules pass the activation on to the form then.
void TApplication::leaveNoActiveWindowBehind() { SetActiveWindow(nullptr); }

BOOL CALLBACK TApplication::findErrorBox(HWND window, LPARAM parameter) noexcept {
  // The error box is the standard dialog that this window owns, enabled. Another program
  // may have hidden it (ShowOwnedPopups hides the pop-up windows this one owns): it is
  // still up.
  auto& search = *reinterpret_cast<BoxSearch*>(parameter);
  if (GetWindow(window, GW_OWNER) != search.owner || !IsWindowEnabled(window)) return TRUE;
  wchar_t className[8] = {};
  constexpr wchar_t dialogClass[] = L"#32770";
  if (!GetClassNameW(window, className, 8) || lstrcmpW(className, dialogClass) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

HWND TApplication::errorBox() const noexcept {
  // The box keeps its owner, this window, disabled while it is up, and enables it again
  // before it hides itself to end: a box that is ending is not brought back.
  if (IsWindowEnabled(handle())) return nullptr;
  BoxSearch search{handle(), nullptr};
  EnumThreadWindows(GetCurrentThreadId(), findErrorBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void TApplication::activateErrorBox(HWND box) const noexcept {
  SetForegroundWindow(box);
  if (GetActiveWindow() != box) SetActiveWindow(box);
}

// A menu open, or a move or size under way, in the program the user works in. One left open
// in a program the user has left behind is not the user's any more: the rules go on, and
// their changes end it.
bool TApplication::userWorksInALoop() const noexcept { return inUserLoop() && foregroundIsHere(); }

bool TApplication::foregroundIsHere() const noexcept {
  // The foreground, not the thread's active window: Windows gives the focus to a window
  // restored from minimised, which makes it active within its own thread even when the
  // restore did not activate it and another program keeps the foreground.
  // Any window of this thread counts: the application window, the windows it owns, and
  // those the system makes for the thread (Wine's input method window took the foreground
  // from an error box that another program hid).
  const HWND foreground = GetForegroundWindow();
  return foreground && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId();
}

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

void TApplication::showException(const std::exception& error) {
  if (const HWND captured = GetCapture()) SendMessageW(captured, WM_CANCELMODE, 0, 0);
  if (dynamic_cast<const EAbort*>(&error)) return;
  std::u16string text = withFullStop(messageOf(error));
  // The error may come while the thread handles a message that another program sent: its
  // ShowWindow or SetForegroundWindow reaching the form, whose first activation reads the
  // notice. That program would wait in its call until OK, stopped as long as the box is
  // up, and unable to answer it if it is the one at the keyboard. Its call returns first,
  // as Windows asks of a window procedure about to yield control.
  if (InSendMessage()) ReplyMessage(0);
  // Inside a menu's or a move's loop, which dispatches the program's messages too (the
  // read's end among them), the box would stand on top of that loop: the loop could not
  // turn again until OK, and its menu would stay in sight beneath, dead, with the rules
  // taking it for the user's and leaving the box wherever other programs put it. Windows
  // ends a menu as a box comes (WM_CANCELMODE to the active window); the program ends the
  // loop in any case, and shows the box once the loop has returned, from its own loop. The
  // bare menu mode that Escape leaves shows nothing, and EndMenu may not end it: there the
  // box comes at once. Only the first error waits: one box at a time, as ever.
  if (inUserLoop()) {
    if (!errorAfterLoop_) errorAfterLoop_ = std::move(text);
    endUserLoops();
    return;
  }
  showErrorBox(text);
}

void TApplication::showErrorBox(const std::u16string& text) {
  const HWND active = GetActiveWindow();
  {
    const DisabledThreadWindows disabled(handle());
    // Another program may hide or move the box: the rules bring it back where it belongs.
    const BoxWatch watch(handle(), requestReconcileOf, this);
    MessageBoxW(handle(), wide(text), wide(title_), MB_OK | MB_ICONSTOP);
  }
  // As the box went, the activation came back to its owner, the hidden application window,
  // so the foreground stays with this thread if the box had it. Pressing OK was the user's
  // step into the program: the keyboard goes where the user can see it, to the form, or
  // back to the window that was active before the box, which Windows could not give it
  // back to itself: it was still disabled then. Decided now, from the window active now:
  // before the box there may have been no active window at all (a form shown without the
  // activation). SetActiveWindow activates nothing for a thread in the background.
  if (active && active != handle() && IsWindow(active) && IsWindowVisible(active)) {
    SetActiveWindow(active);
  }
  requestReconcile();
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

LRESULT TApplication::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Close on the taskbar button's menu closes the main form, which ends the program.
      if (mainForm_) mainForm_->close();
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          minimize();
          return 0;
        case SC_RESTORE:
          restore();
          return 0;
        default: {
          // The application window's menu runs its loop inside this call: see the form's.
          const LRESULT result = defaultHandling(message, wParam, lParam);
          requestReconcile();
          return result;
        }
      }
    case WM_SIZE:
      // Minimised by any route, ours or Windows' own (Win+M, another program's ShowWindow):
      // the restore, by any route too, owes the main form a show.
      if (wParam == SIZE_MINIMIZED) formOwedByRestore_ = true;
      requestReconcile();
      return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_EXITMENULOOP:
    case WM_UNINITMENUPOPUP:  // see the form's
    case WM_EXITSIZEMOVE:
      requestReconcile();
      break;
    case WM_SETFOCUS:
      passKeyboardToMainForm();
      return 0;
    case reconcileMessage:
      reconcile();
      return 0;
    case WM_DWMSENDICONICTHUMBNAIL:
      picture_.giveThumbnail(lParam, mainForm_ ? mainForm_->handle() : nullptr, errorBox());
      return 0;
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
      // Peek is disallowed for this window (see DwmFunctions::forceIconicRepresentation):
      // asked all the same, it gives nothing, and Windows shows its own.
      return 0;
    case WM_DWMCOMPOSITIONCHANGED:
      picture_.compositionChanged();
      return 0;
    case WM_ENABLE:
      // The error box disables this window, its owner, once it stands, and enables it again
      // as it goes: the moments the picture gains or loses the box.
      invalidatePicture();
      break;
    case backgroundWorkDoneMessage:
      finishBackgroundWork();
      return 0;
    case WM_WINDOWPOSCHANGING: {
      // Another program's SetWindowPos may size it, which WM_GETMINMAXINFO does not limit:
      // it would fill part of the screen with a caption and an empty client area. Restored,
      // it keeps no size at all.
      auto& position = *reinterpret_cast<WINDOWPOS*>(lParam);
      if (!(position.flags & SWP_NOSIZE) && !IsIconic(handle())) {
        position.cx = 0;
        position.cy = 0;
      }
      break;
    }
    case WM_GETMINMAXINFO: {
      // Nothing offers to maximise this window, but another program's ShowWindow can: it
      // would then fill the screen with a caption and an empty client area behind the form.
      // Maximised, it keeps the size and place it always has; the smallest size the system
      // checks new sizes against is zero too, so that nothing enlarges it.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      limits.ptMaxSize = {0, 0};
      limits.ptMaxPosition = screenCentre();
      limits.ptMinTrackSize = {0, 0};
      return 0;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) endNow(0);
      return 0;
    default:
      break;
  }
  return defaultHandling(message, wParam, lParam);
}

void handleEventException(const std::exception_ptr& error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& raised) {
      if (Application) Application->showException(raised);
    } catch (...) {
      if (Application) Application->showException(Exception(u"Erreur inconnue"));
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): no way left to tell the user
    // Showing the box failed (no memory left): nothing more can be told to the user.
  }
}

}  // namespace forms
