#include "forms/application.h"

#include "forms/application_messages.h"
#include "forms/application_title.h"
#include "forms/form.h"
#include "forms/wide_text.h"

namespace forms {

TApplication* Application = nullptr;

namespace {

constexpr wchar_t applicationClassName[] = L"TApplication";

// Where the application window stands: in the middle of the screen, with no size at all.
POINT screenCentre() {
  return {GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
}

}  // namespace

TApplication::TApplication() : title_(titleOfThisProgram()) {
  Application = this;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = LoadIconW(instance, L"MAINICON");
  registerClass(applicationClassName, icon_, LoadCursorW(nullptr, IDC_ARROW));
  // Zero-sized, so never seen itself; it exists for its taskbar button and as owner.
  const POINT centre = screenCentre();
  create({applicationClassName, wide(title_),
          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, centre.x,
          centre.y, 0, 0, nullptr});
  // button-menu-trimmed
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
      if (wParam == SIZE_MINIMIZED) minimisedSinceFormShown_ = true;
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
      // application-window-no-size. Another program's SetWindowPos may size it, which
      // WM_GETMINMAXINFO does not limit: it would fill part of the screen with a caption and
      // an empty client area. Restored, it keeps no size at all.
      auto& position = *reinterpret_cast<WINDOWPOS*>(lParam);
      if (!(position.flags & SWP_NOSIZE) && !IsIconic(handle())) {
        position.cx = 0;
        position.cy = 0;
      }
      break;
    }
    case WM_GETMINMAXINFO: {
      // application-window-no-size. Nothing offers to maximise this window, but another
      // program's ShowWindow can: it would then fill the screen with a caption and an empty
      // client area behind the form. Maximised, it keeps the size and place it always has;
      // the smallest size the system checks new sizes against is zero too, so that nothing
      // enlarges it.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      limits.ptMaxSize = {0, 0};
      limits.ptMaxPosition = screenCentre();
      limits.ptMinTrackSize = {0, 0};
      return 0;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // session-end-ends-now; an end refused by another program changes nothing.
      if (wParam) endNow(0);
      return 0;
    default:
      break;
  }
  return defaultHandling(message, wParam, lParam);
}

}  // namespace forms
