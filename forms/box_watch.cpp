#include "forms/box_watch.h"

#include "forms/keeping_last_error.h"

namespace forms {
namespace {

// The box's own window procedure and the watch it reports to, kept on the box itself.
constexpr wchar_t originalProcedure[] = L"Notice.BoxWatch.Procedure";
constexpr wchar_t watchOfTheBox[] = L"Notice.BoxWatch.Watch";

// The watch of the innermost box that the thread is making or showing. One thread makes
// the boxes, and the watches live on its stack, innermost last.
thread_local BoxWatch* innermost = nullptr;

bool isDialog(HWND window) noexcept {
  wchar_t className[8] = {};
  return GetClassNameW(window, className, 8) && lstrcmpW(className, L"#32770") == 0;
}

}  // namespace

BoxWatch::BoxWatch(HWND owner, void (*changed)(void*) noexcept, void* context) noexcept
    : owner_(owner),
      changed_(changed),
      context_(context),
      hook_(SetWindowsHookExW(WH_CBT, onCreation, nullptr, GetCurrentThreadId())),
      outer_(innermost) {
  innermost = this;
}

BoxWatch::~BoxWatch() {
  if (hook_) keepingLastError([this] { UnhookWindowsHookEx(hook_); });
  innermost = outer_;
}

// Windows calls this, so nothing may leave it.
LRESULT CALLBACK BoxWatch::onCreation(int code, WPARAM wParam, LPARAM lParam) noexcept {
  // The hooks after this one first: one of them may refuse the creation, and a window
  // destroyed so hears no WM_NCDESTROY that would take the properties away again.
  const LRESULT refused = CallNextHookEx(nullptr, code, wParam, lParam);
  // Once created, so that the owner is set; its first message is yet to come.
  if (code == HCBT_CREATEWND && !refused && innermost) {
    const auto window = reinterpret_cast<HWND>(wParam);
    const auto* creation = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
    if (creation->hwndParent == innermost->owner_ && isDialog(window) &&
        !GetPropW(window, originalProcedure)) {
      const LONG_PTR original = GetWindowLongPtrW(window, GWLP_WNDPROC);
      // Out of memory, a property may not be kept: the box is then left as it is.
      if (SetPropW(window, originalProcedure, reinterpret_cast<HANDLE>(original)) &&
          SetPropW(window, watchOfTheBox, innermost)) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&boxProcedure));
      } else {
        RemovePropW(window, originalProcedure);
      }
    }
  }
  return refused;
}

// Windows calls this, so nothing may leave it.
LRESULT CALLBACK BoxWatch::boxProcedure(HWND box, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept {
  const auto original = reinterpret_cast<WNDPROC>(GetPropW(box, originalProcedure));
  auto* watch = static_cast<BoxWatch*>(GetPropW(box, watchOfTheBox));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(box, originalProcedure);
    RemovePropW(box, watchOfTheBox);
    return CallWindowProcW(original, box, message, wParam, lParam);
  }
  const LRESULT result = CallWindowProcW(original, box, message, wParam, lParam);
  // Its owner still disabled says that the box is still up.
  if (!watch || IsWindowEnabled(watch->owner_)) return result;
  // Hidden, shown, moved or put behind once it has stood in sight (before, the box places
  // itself).
  if (message == WM_WINDOWPOSCHANGED) {
    const auto& position = *reinterpret_cast<const WINDOWPOS*>(lParam);
    if ((position.flags & SWP_HIDEWINDOW) || IsWindowVisible(box)) watch->changed_(watch->context_);
  }
  // The rules wait while the user works the box's own menu or moves it, as with the form:
  // the menu's close, the menu mode's end or the move's end brings them back.
  if (message == WM_UNINITMENUPOPUP || message == WM_EXITMENULOOP || message == WM_EXITSIZEMOVE) {
    watch->changed_(watch->context_);
  }
  return result;
}

}  // namespace forms
