// The standard error box: every error that leaves an event handler is told here, owned by
// the application window, over the program's other windows disabled meanwhile.
#include <new>

#include "forms/application.h"
#include "forms/box_watch.h"
#include "forms/keeping_last_error.h"
#include "forms/user_loops.h"
#include "forms/wide_text.h"
#include "portable/error_text.h"
#include "portable/exception.h"
#include "portable/utf.h"

namespace forms {
namespace {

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
    keepingLastError([this] {
      for (const HWND window : windows_) {
        if (IsWindow(window)) EnableWindow(window, TRUE);
      }
    });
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

struct BoxSearch {
  HWND owner;
  HWND found;
};

// Windows calls this, so nothing may leave it.
BOOL CALLBACK findErrorBox(HWND window, LPARAM parameter) noexcept {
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

}  // namespace

HWND TApplication::errorBox() const noexcept {
  // The box keeps its owner, this window, disabled while it is up, and enables it again
  // before it hides itself to end: a box that is ending is not brought back.
  if (IsWindowEnabled(handle())) return nullptr;
  BoxSearch search{handle(), nullptr};
  EnumThreadWindows(GetCurrentThreadId(), findErrorBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void TApplication::showException(const std::exception& error) {
  if (const HWND captured = GetCapture()) SendMessageW(captured, WM_CANCELMODE, 0, 0);
  if (dynamic_cast<const EAbort*>(&error)) return;
  // no-box-after-close. A close has posted the quit, and the loop ends at it: a message box
  // run now would take that quit and close at once, a flash before the end. (Windows ending
  // the session ends the program without a return here; an end it refuses posts no quit.)
  if (quitPosted_) return;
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
  if (menuOrMoveUnderWay()) {
    if (!errorAfterLoop_) errorAfterLoop_ = std::move(text);
    endMenuOrMove();
    return;
  }
  showErrorBox(text);
}

// error-box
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
