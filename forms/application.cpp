#include "forms/application.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "forms/form.h"
#include "forms/os_error.h"
#include "forms/wide_text.h"
#include "portable/error_text.h"
#include "portable/exception.h"
#include "portable/title_rule.h"
#include "portable/utf.h"

namespace forms {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t applicationClassName[] = L"TApplication";
// The class library's show mode for "whatever the starter did not say".
constexpr int showDefault = SW_SHOWDEFAULT;
// Posted to the application window when it has been restored.
constexpr UINT formsBackMessage = WM_APP + 1;
// Posted to the application window activated inside a program in the background.
constexpr UINT leaveInactiveMessage = WM_APP + 4;
// Posted to the application window by a background work that has returned.
constexpr UINT backgroundWorkDoneMessage = WM_APP + 5;
// Posted to the application window hidden by another program, or activated: what another
// program hid comes back.
constexpr UINT hiddenMessage = WM_APP + 6;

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
// background, and its error may come while the minimised program keeps the form hidden). The owner is
// left to the box: it disables its owner only if it finds it enabled, and enables it again
// only if it disabled it, before it destroys itself, so that the activation comes back to
// the owner as the box goes. An owner disabled here would still be disabled then, no window
// of the program could take the activation, and Windows would hand it to another program.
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
    // A show that Windows did not let activate raises the form's activation event here,
    // outside any window procedure: its error is the user's to read like any handler's,
    // and the program goes on.
    handleEventException(std::current_exception());
  }
  while (!terminated_) processMessages();
}

void TApplication::showMainFormAsStarted() {
  if (mainForm_->windowState() == WindowState::Minimized) {
    // Only the taskbar button shows; the form appears when the user restores it.
    minimizedAtStart_ = true;
    ShowWindow(handle(), SW_SHOWMINNOACTIVE);
    return;
  }
  mainForm_->show();
}

void TApplication::processMessages() {
  MSG message;
  if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return;
  }
  // Nothing queued: sleep until something arrives rather than spin.
  WaitMessage();
}

void TApplication::terminate() { PostQuitMessage(0); }

void TApplication::endNow(int exitCode) {
  shutdown();
  std::exit(exitCode);
}

void TApplication::showTaskbarButton() {
  if (!IsWindowVisible(handle())) ShowWindow(handle(), SW_SHOWNOACTIVATE);
}

void TApplication::minimize() {
  if (IsIconic(handle())) return;
  hideForms();
  ShowWindow(handle(), SW_MINIMIZE);
}

void TApplication::minimizeInsteadOfMainForm() {
  if (!mainForm_ || !IsIconic(mainForm_->handle())) return;
  if (IsIconic(handle())) {
    // Shown minimised while the application is: out of sight again until its restore.
    hideForms();
    return;
  }
  // A minimise that did not activate leaves the user where they work.
  const bool inFront = foregroundIsHere();
  hideForms();
  ShowWindow(handle(), inFront ? SW_MINIMIZE : SW_SHOWMINNOACTIVE);
}

bool TApplication::keepOutOfSightWhileMinimized() {
  if (!IsIconic(handle())) return false;
  hideForms();
  return true;
}

void TApplication::hideForms() {
  // Owned forms go out of sight with the application window and come back with it.
  for (const auto& form : forms_) {
    if (IsWindowVisible(form->handle())) {
      if (std::ranges::find(hiddenForms_, form.get()) == hiddenForms_.end()) {
        hiddenForms_.push_back(form.get());
      }
      ShowWindow(form->handle(), SW_HIDE);
    }
  }
}

void TApplication::restore() {
  if (IsIconic(handle())) ShowWindow(handle(), SW_RESTORE);
}

void TApplication::formsBackAfterRestore() {
  // Minimised again before this message came: the next restore brings the forms back.
  if (!mainForm_ || IsIconic(handle())) return;
  // The taskbar button, Alt+Tab and SW_RESTORE activate the window they restore, and the
  // form takes that activation on. Win+Shift+M, a second Win+D, Aero Shake and another
  // program's SW_SHOWNOACTIVATE restore without activating: the user works in another
  // window, and the form must not come over it, where the next click would end the program.
  const bool broughtToFront = foregroundIsHere();
  // While the error box is up the forms are disabled, and the box, not a form, takes the
  // activation back: a disabled form in front would hide the one window the user can use.
  const bool boxUp = !IsWindowEnabled(mainForm_->handle());
  const Activation activation =
      broughtToFront && !boxUp ? Activation::Activate : Activation::Leave;
  if (minimizedAtStart_) {
    minimizedAtStart_ = false;
    mainForm_->setWindowState(WindowState::Normal);
    mainForm_->show(activation);
    // Another program may have shown the form meanwhile, which the minimised application
    // hid again: shown now, it is no longer among the forms its restore owes a show. Left
    // there, it would mark the form as the application's to bring back, and a form that
    // another program hides later would never come back.
    std::erase(hiddenForms_, mainForm_);
  }
  for (TForm* form : hiddenForms_) form->showAgain(activation);
  hiddenForms_.clear();
  // Windows hides and shows owned windows by itself when the application window is
  // minimised and restored without asking it (Win+M, Win+Shift+M, another program's
  // ShowWindow), and then leaves the activation and the focus where they fell. Another
  // program may also have minimised the form itself, which Windows then shows minimised.
  if (!IsWindowVisible(mainForm_->handle()) || IsIconic(mainForm_->handle())) {
    mainForm_->showAgain(activation);
  }
  if (activation == Activation::Activate) {
    mainForm_->bringToFront();
  } else if (broughtToFront && boxUp) {
    activateModalPopup();
  } else if (GetActiveWindow() == handle() && IsWindowEnabled(mainForm_->handle())) {
    // Windows gives the focus to a window it restores from minimised, which makes this
    // window the active one within the program even when the restore did not activate it.
    // The program coming to the front later would then find it active already and activate
    // nothing: the form would stay inactive, the keyboard in the hidden window. With no
    // active window left, that switch activates the hidden window, which hands the
    // activation on to the form. Not the form itself now: made active in a program in the
    // background, it may come over the window the user works in (Wine raises it), where
    // the user's next click would end the program.
    SetActiveWindow(nullptr);
  }
}

BOOL CALLBACK TApplication::findModalPopup(HWND window, LPARAM parameter) noexcept {
  auto& search = *reinterpret_cast<ModalSearch*>(parameter);
  if (GetWindow(window, GW_OWNER) != search.application->handle() || !IsWindowEnabled(window)) {
    return TRUE;
  }
  // Another program may have hidden the box (ShowOwnedPopups hides every window this one
  // owns): it is still the one window the user can use, and the only way out of it. Looked
  // for only where asked: a box that is ending hides itself before it goes, and shown again
  // then, it would take the activation with it as it goes.
  if (!IsWindowVisible(window)) {
    if (!search.hiddenToo) return TRUE;
    wchar_t className[8] = {};
    constexpr wchar_t dialogClass[] = L"#32770";
    if (!GetClassNameW(window, className, 8) || lstrcmpW(className, dialogClass) != 0) return TRUE;
  }
  for (const auto& form : search.application->forms_) {
    if (form->handle() == window) return TRUE;
  }
  search.found = window;
  return FALSE;
}

HWND TApplication::modalPopup(bool hiddenToo) const noexcept {
  // The box's owner is this window. GetLastActivePopup would not find it once the owner
  // itself has been activated since, as a restore does.
  ModalSearch search{this, hiddenToo, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), findModalPopup, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool TApplication::activateModalPopup() const noexcept {
  const HWND popup = modalPopup(false);
  if (!popup) return false;
  SetForegroundWindow(popup);
  if (GetActiveWindow() != popup) SetActiveWindow(popup);
  return true;
}

bool TApplication::bringBackMainFormHiddenByAnother() {
  // Hidden by another program while the application is not minimised: the taskbar button
  // would lead nowhere, the program would be in front with nothing in sight to hold the
  // keyboard, and it could only be ended from its menu. Not a form that the application hid
  // itself, nor one never shown yet: those come back with the restore, as it decides, and
  // Windows activates a window it restores from minimised even when the restore was not to
  // activate it: only an activation that brought the program to the front counts. A restore
  // without it shows the form again without it.
  if (!mainForm_ || IsWindowVisible(mainForm_->handle()) || IsIconic(handle()) || minimized_ ||
      !hiddenForms_.empty() || minimizedAtStart_ || !focusedForm_ || !foregroundIsHere()) {
    return false;
  }
  if (!IsWindowEnabled(mainForm_->handle())) {
    // The error box is up: the form comes back behind it, and the box, the one window the
    // user can use, takes the activation.
    mainForm_->showAgain(Activation::Leave);
    return activateModalPopup();
  }
  mainForm_->showAgain(Activation::Activate);
  mainForm_->bringToFront();
  return true;
}

bool TApplication::handActivationToMainForm() {
  // Activation that lands on the invisible application window belongs to the form, or to
  // the error box while the box keeps the form disabled.
  if (!mainForm_) return false;
  if (!IsWindowVisible(mainForm_->handle())) return bringBackMainFormHiddenByAnother();
  if (!IsWindowEnabled(mainForm_->handle())) return activateModalPopup();
  // A minimised form is on its way to the application's minimise (minimizeInsteadOfMainForm),
  // and comes back with its restore.
  if (IsIconic(mainForm_->handle())) return false;
  if (!foregroundIsHere()) {
    // Activated inside a program in the background: Windows gives the focus to a window it
    // restores from minimised even when the restore was not to activate it. The form made
    // active now may come over the window the user works in (Wine raises it), where the
    // user's next click would end the program. This window gives the activation up once
    // this one is over; the program's later switch to the front then activates it again,
    // and it hands the activation on to the form.
    PostMessageW(handle(), leaveInactiveMessage, 0, 0);
    return true;
  }
  SetActiveWindow(mainForm_->handle());
  return true;
}

bool TApplication::foregroundIsHere() const noexcept {
  // The foreground, not the thread's active window: Windows gives the focus to a window
  // restored from minimised, which makes it active within its own thread even when the
  // restore did not activate it and another program keeps the foreground.
  const HWND foreground = GetForegroundWindow();
  return foreground && (foreground == handle() || GetWindow(foreground, GW_OWNER) == handle());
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
  taken.work->takeResult();
  taken.done();
}

void TApplication::showAgainWhatAnotherProgramHid() {
  if (shutDown_) return;
  // Hidden by another program (ShowWindow, SetWindowPos): the taskbar button went with this
  // window, since Windows' taskbar shows one only for a visible window with no owner, and
  // Alt+Tab lists none either. Minimised, nothing else of the program would be in sight,
  // and it could not be reached at all. Shown again as it was, minimised or not, without
  // the activation: the user may work elsewhere.
  if (!IsWindowVisible(handle())) {
    SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  // The error box hidden by another program's ShowOwnedPopups, and activated since by a
  // switch to the program: the one window the user can use would be active out of sight.
  // Not while minimised: the box comes back with the restore, as the forms do.
  if (IsIconic(handle())) return;
  if (const HWND box = modalPopup(true); box && !IsWindowVisible(box)) {
    ShowWindow(box, SW_SHOWNA);
    // The switch may have gone to another window of the program, which cannot be used while
    // the box is up: the box, back in sight, takes the activation on.
    if (foregroundIsHere()) activateModalPopup();
  }
}

void TApplication::showException(const std::exception& error) {
  if (const HWND captured = GetCapture()) SendMessageW(captured, WM_CANCELMODE, 0, 0);
  if (dynamic_cast<const EAbort*>(&error)) return;
  const std::u16string text = withFullStop(messageOf(error));
  const HWND active = GetActiveWindow();
  // The error may come while the thread handles a message that another program sent: its
  // ShowWindow or SetForegroundWindow reaching the form, whose first activation reads the
  // notice. That program would wait in its call until OK, stopped as long as the box is
  // up, and unable to answer it if it is the one at the keyboard. Its call returns first,
  // as Windows asks of a window procedure about to yield control.
  if (InSendMessage()) ReplyMessage(0);
  {
    const DisabledThreadWindows disabled(handle());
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
  } else if (GetActiveWindow() == handle()) {
    handActivationToMainForm();
  }
}

void TApplication::shutdown() noexcept {
  if (shutDown_) return;
  shutDown_ = true;
  if (handle()) ShowOwnedPopups(handle(), FALSE);
  // Before the forms: a work's `done` may speak to them.
  pendingWork_.clear();
  mainForm_ = nullptr;
  focusedForm_ = nullptr;
  hiddenForms_.clear();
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
        default:
          break;
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        minimized_ = true;
        // Minimised without our system command (Win+M, another program's ShowWindow):
        // Windows hides owned windows itself, but hiding them here makes the restore
        // the same on every route.
        hideForms();
      } else if ((wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) && minimized_) {
        // A restore may go straight to maximised (another program's SW_SHOWMAXIMIZED, or a
        // window that was maximised before): that ends the minimised state too. The other
        // two sizes, SIZE_MAXSHOW and SIZE_MAXHIDE, tell of other windows, not this one.
        minimized_ = false;
        // Once the restore is over: Windows shows the owned forms again only after the
        // owner's own WM_SIZE.
        PostMessageW(handle(), formsBackMessage, 0, 0);
      }
      return 0;
    case formsBackMessage:
      formsBackAfterRestore();
      return 0;
    case backgroundWorkDoneMessage:
      finishBackgroundWork();
      return 0;
    case WM_WINDOWPOSCHANGED:
      // Once another program's call has returned: inside it, this window is still hiding.
      if (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) {
        PostMessageW(handle(), hiddenMessage, 0, 0);
      }
      break;
    case WM_ACTIVATEAPP:
      // A switch to the program may activate a box that another program hid.
      if (wParam) PostMessageW(handle(), hiddenMessage, 0, 0);
      break;
    case hiddenMessage:
      showAgainWhatAnotherProgramHid();
      return 0;
    case leaveInactiveMessage:
      if (GetActiveWindow() == handle() && !foregroundIsHere()) SetActiveWindow(nullptr);
      return 0;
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
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && handActivationToMainForm()) {
        return 0;
      }
      break;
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
