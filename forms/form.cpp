#include "forms/form.h"

#include <algorithm>

#include "forms/activation_refusal.h"
#include "forms/application.h"
#include "forms/font.h"
#include "forms/icon_image.h"
#include "forms/memo.h"
#include "forms/stored_definition.h"
#include "forms/user_loops.h"
#include "forms/wide_text.h"
#include "portable/geometry.h"
#include "portable/utf.h"

namespace forms {
namespace {

// A form's window: captioned, sizeable, clipping its controls; owned by the application
// window, so the form has no taskbar button of its own.
constexpr DWORD formStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME |
                            WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// For a handler name that checkHandlers has passed: empty, or one of `methods`. The form
// checks its definition before it binds anything, and that check is what refuses a name
// the form does not publish.
TNotifyEvent bind(const std::string& checkedName, const PublishedMethods& methods) {
  if (checkedName.empty()) return {};
  const auto method =
      std::ranges::find_if(methods, [&](const auto& entry) { return entry.first == checkedName; });
  return method == methods.end() ? TNotifyEvent{} : method->second;
}

std::vector<std::string_view> namesOf(const PublishedMethods& methods) {
  std::vector<std::string_view> names;
  for (const auto& entry : methods) names.push_back(entry.first);
  return names;
}

// Where a window of that outer size stands centred on the whole primary screen, as it is now.
Point centredOnScreen(int width, int height) {
  return centredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
}

int screenPixelsPerInch() {
  const WindowDC screen(nullptr);
  return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

bool monochromeDisplay() {
  const WindowDC screen(nullptr);
  return GetDeviceCaps(screen.get(), BITSPIXEL) * GetDeviceCaps(screen.get(), PLANES) == 1;
}

}  // namespace

TForm::TForm(TApplication& owner, const wchar_t* definitionName, const PublishedMethods& methods)
    : TComponent({}), application_(owner) {
  const FormSpec spec = readFormDefinition(storedDefinition(definitionName));
  checkHandlers(spec, namesOf(methods));
  setName(spec.name);
  position_ = spec.position;
  windowState_ = spec.windowState;
  designedSize_ = {spec.bounds.width, spec.bounds.height};

  const std::u16string className = fromAscii(spec.className);
  registerClass(wide(className), nullptr, LoadCursorW(nullptr, IDC_ARROW));
  create({wide(className), wide(spec.caption), formStyle, WS_EX_CONTROLPARENT, spec.bounds.left,
          spec.bounds.top, spec.bounds.width, spec.bounds.height, owner.handle()});
  // Creation trims a window to the screen before this object sees any message; the
  // designed size holds even on a smaller screen, so set it again now.
  SetWindowPos(handle(), nullptr, 0, 0, designedSize_.cx, designedSize_.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // centred-at-first-sight. A form first shown maximised or minimised, by another program or
  // by the starter, comes back from that state to the normal place it had while hidden,
  // which no show in that state moves: centred now, out of sight, that place is the centre
  // whoever shows the form first. Its first show in the normal state centres it again, on
  // the screen as it is then.
  if (position_ == Position::ScreenCenter) centreOnScreen();

  if (!spec.iconData.empty()) {
    icon_ = iconFromImage(spec.iconData, monochromeDisplay());
    SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
  }
  createControls(spec, methods, screenPixelsPerInch());
  OnActivate = bind(spec.onActivate, methods);
}

TForm::~TForm() {
  // See Window::destroy. The controls' windows go with the form's; their objects outlive
  // them by a moment.
  destroy();
}

void TForm::createControls(const FormSpec& spec, const PublishedMethods& methods, int screenPpi) {
  // The definition was made at its own density: fit the form's font to this screen, and
  // if text measures differently here, the controls' bounds and own fonts with it.
  const LoadScaling scaling = computeLoadScaling(screenPpi, spec.pixelsPerInch, spec.textHeight,
                                                 spec.font.height, [&](int fontHeight) {
                                                   FontSpec fitted = spec.font;
                                                   fitted.height = fontHeight;
                                                   font_ = createFont(fitted);
                                                   return measureDigitHeight(handle(), font_.get());
                                                 });
  SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  for (const MemoSpec& memoSpec : spec.memos) {
    MemoSpec placed = memoSpec;
    placed.bounds = {
        scaling.scaleLength(memoSpec.bounds.left), scaling.scaleLength(memoSpec.bounds.top),
        scaling.scaleLength(memoSpec.bounds.width), scaling.scaleLength(memoSpec.bounds.height)};
    FontSpec font = spec.font;
    font.height = scaling.formFontHeight;
    if (!memoSpec.parentFont) {
      font = memoSpec.font;
      font.height = scaling.scaleFontHeight(memoSpec.font.height, screenPpi);
    }
    auto memo = std::make_unique<TMemo>(*this, placed, font);
    memo->OnClick = bind(memoSpec.onClick, methods);
    memos_.push_back(std::move(memo));
  }
  // Tab order decides which control takes the focus when the form is activated.
  std::ranges::stable_sort(
      memos_, [](const auto& a, const auto& b) { return a->tabOrder() < b->tabOrder(); });
  realign();
}

TMemo& TForm::memo(std::string_view name) const {
  for (const auto& memo : memos_) {
    if (memo->name() == name) return *memo;
  }
  throw EFormDefinitionError(u"Définition de fiche incorrecte : composant « " + fromAscii(name) +
                             u" » introuvable");
}

void TForm::centreOnScreen() {
  RECT bounds;
  GetWindowRect(handle(), &bounds);
  const Point origin = centredOnScreen(bounds.right - bounds.left, bounds.bottom - bounds.top);
  SetWindowPos(handle(), nullptr, origin.x, origin.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// centred-at-first-sight, for a form shown in its normal state
void TForm::show(Activation activation) {
  // A minimised form (another program may show it minimised before the program shows it)
  // stands at its minimised place, not the normal one its restore brings it back to: its
  // centring is left to that restore, as it first comes into sight (WM_WINDOWPOSCHANGING).
  if (position_ == Position::ScreenCenter && !IsIconic(handle())) {
    centreOnScreen();
    // Centred once: after that the window stays where the user puts it.
    position_ = Position::Designed;
  }
  application_.showTaskbarButton();
  const bool first = !shownBefore_;
  shownBefore_ = true;
  if (activation == Activation::Unchanged) {
    // As it was, maximised or not, behind the window the user works in.
    showWithoutActivation();
  } else if (IsIconic(handle())) {
    // SW_SHOW leaves a minimised window minimised, and the form has no taskbar button of
    // its own to be restored by: SW_RESTORE brings it back as it was, maximised or not.
    ShowWindow(handle(), SW_RESTORE);
  } else if (first) {
    ShowWindow(handle(), windowState_ == WindowState::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(handle());
  } else {
    ShowWindow(handle(), SW_SHOW);
  }
  fireOnActivateIfFirstInSight();
}

void TForm::fireOnActivateIfFirstInSight() {
  // A form in sight with nothing in it would take the user's click to read it as the one
  // that ends the program. An activating show has already fired the event by now, in the
  // order the user sees: shown, activated, focus in the text, then filled in.
  if (application_.focusedForm() || !IsWindowVisible(handle()) || IsIconic(handle())) return;
  becomeFocusedForm();
}

// restore-without-raise
void TForm::showWithoutActivation() {
  if (IsIconic(handle())) {
    // SW_RESTORE brings it back as it was, maximised or not (SW_SHOWNOACTIVATE would bring
    // a maximised form back in its normal size), with what it does besides taken away:
    // the activation and the focus it gives, refused, or the form would become the active
    // window of a program in the background (Wine then raises it over the user's window,
    // where the next click would end the program: background-activation-raises-window in
    // docs/wine-differences.md); and its raise to the top, kept out in WM_WINDOWPOSCHANGING.
    const ActivationRefusal refusal;
    const bool keptBefore = keepZOrder_;
    keepZOrder_ = true;
    ShowWindow(handle(), SW_RESTORE);
    keepZOrder_ = keptBefore;
    return;
  }
  // Where the form stands in the Z order, behind the window the user works in: SW_SHOWNA
  // promises no activation but says nothing of the Z order.
  SetWindowPos(handle(), nullptr, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::bringToFront() {
  SetForegroundWindow(handle());
  // Activation inside the thread works even where Windows refuses the foreground.
  if (GetActiveWindow() != handle()) SetActiveWindow(handle());
  focusActiveControl();
}

bool TForm::holdsKeyboard() const noexcept {
  const HWND focus = GetFocus();
  return focus && GetParent(focus) == handle();
}

void TForm::close() {
  if (application_.mainForm() == this) {
    application_.endByClose();
  } else {
    ShowWindow(handle(), SW_HIDE);
  }
}

// text-fills-form
void TForm::realign() {
  RECT client;
  GetClientRect(handle(), &client);
  for (const auto& memo : memos_) {
    if (memo->align() == Align::Client) {
      MoveWindow(memo->handle(), 0, 0, client.right, client.bottom, TRUE);
    }
  }
}

void TForm::focusActiveControl() {
  if (activeControl_ && IsWindowVisible(activeControl_->handle()) &&
      IsWindowEnabled(activeControl_->handle())) {
    SetFocus(activeControl_->handle());
    return;
  }
  for (const auto& memo : memos_) {
    if (memo->tabStop() && IsWindowVisible(memo->handle()) && IsWindowEnabled(memo->handle())) {
      SetFocus(memo->handle());
      return;
    }
  }
}

void TForm::focusArrived(TMemo& control) {
  activeControl_ = &control;
  becomeFocusedForm();
}

// activation-event-once
void TForm::becomeFocusedForm() {
  // Raised when the form becomes the application's focused form: with one form that
  // is never destroyed, exactly once, whatever activations come later.
  if (application_.focusedForm() == this) return;
  application_.setFocusedForm(this);
  if (OnActivate) OnActivate(this);
}

LRESULT TForm::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      application_.requestReconcile();
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        focusActiveControl();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The form holds the keyboard only to pass it on, as a dialog box does. Windows gives
      // the focus to a window it restores from minimised even when the restore does not
      // activate it; the form stays the program's active window, and the program coming to
      // the front later activates nothing, which would leave the keyboard out of the text.
      if (!IsIconic(handle())) focusActiveControl();
      return 0;
    case WM_ENABLE:
      // Enabled again once the error box is gone. An activation while the box kept the form
      // disabled (another program showing it again, or Windows handing the activation on as
      // the box went) could not give the text the keyboard: Windows gives none to a child of
      // a disabled window.
      if (wParam && GetActiveWindow() == handle()) {
        const HWND focus = GetFocus();
        if (!focus || focus == handle()) focusActiveControl();
      }
      break;
    case WM_WINDOWPOSCHANGING: {
      // centred-at-first-sight: centred as it first comes into sight, whoever shows it: another
      // program may show it before the program does (and the user's menu may keep the rules from
      // hiding it again), and the program's own show would then move a window the user has seen.
      auto& position = *reinterpret_cast<WINDOWPOS*>(lParam);
      // Windows ignores SWP_NOACTIVATE added here, and the hook refuses the activation
      // there; Wine, whose foreground the hook does not hold back, takes the flag
      // (activation-hook-does-not-hold-the-foreground in docs/wine-differences.md).
      if (keepZOrder_) position.flags |= SWP_NOZORDER | SWP_NOACTIVATE;
      const auto style = static_cast<DWORD>(GetWindowLongW(handle(), GWL_STYLE));
      if ((position.flags & SWP_SHOWWINDOW) && position_ == Position::ScreenCenter &&
          !(style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        RECT bounds;
        GetWindowRect(handle(), &bounds);
        const int width = (position.flags & SWP_NOSIZE) ? bounds.right - bounds.left : position.cx;
        const int height = (position.flags & SWP_NOSIZE) ? bounds.bottom - bounds.top : position.cy;
        const Point origin = centredOnScreen(width, height);
        position.x = origin.x;
        position.y = origin.y;
        position.flags &= ~static_cast<UINT>(SWP_NOMOVE);
        position_ = Position::Designed;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
      // Any change counts, the program's own or another program's: shown or hidden by
      // ShowWindow or SetWindowPos, minimised, or shown again by Windows with its owner.
      application_.requestReconcile();
      break;
    case WM_SIZE:
      realign();
      // The taskbar's picture is drawn again once a size the user drags is over, not at
      // each step of it: Windows asks that it be invalidated seldom.
      if (!menuOrMoveUnderWay()) application_.invalidatePicture();
      application_.requestReconcile();
      return 0;
    case WM_GETMINMAXINFO: {
      // Let the designed size exceed a small screen rather than be cut to it.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      limits.ptMaxTrackSize.x = std::max(limits.ptMaxTrackSize.x, designedSize_.cx);
      limits.ptMaxTrackSize.y = std::max(limits.ptMaxTrackSize.y, designedSize_.cy);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(handle(), &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      // Each control chooses its own colours; a read-only text box stays window-white.
      for (const auto& memo : memos_) {
        if (memo->handle() == reinterpret_cast<HWND>(lParam)) {
          return memo->controlColors(reinterpret_cast<HDC>(wParam));
        }
      }
      break;
    case WM_CLOSE:
      close();
      return 0;
    case WM_EXITSIZEMOVE:
      application_.invalidatePicture();
      [[fallthrough]];
    case WM_EXITMENULOOP:
    case WM_UNINITMENUPOPUP:
      // The rules wait while the user works the form's menu or moves or sizes it. A menu
      // closed by Escape leaves the bare menu mode behind, where they go on: they run as
      // the menu closes, not only once that mode ends.
      application_.requestReconcile();
      break;
    case WM_SYSCOMMAND: {
      // own-minimise-button
      if ((wParam & 0xFFF0) == SC_MINIMIZE && application_.mainForm() == this) {
        application_.minimize();
        return 0;
      }
      // A menu, a move or a size runs its loop inside this call, and the window rules wait
      // for it; Windows does not always say when it ends (a keyboard size given up before
      // it began), but it has ended once the call returns.
      const LRESULT result = defaultHandling(message, wParam, lParam);
      application_.requestReconcile();
      return result;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) application_.endNow(0);
      return 0;
    default:
      break;
  }
  return defaultHandling(message, wParam, lParam);
}

}  // namespace forms
