#include "forms/window.h"

#include "forms/application.h"
#include "forms/keeping_last_error.h"
#include "forms/os_error.h"

namespace forms {

Window::~Window() { destroy(); }

void Window::create(const CreateParams& params) {
  const HWND created = CreateWindowExW(
      params.exStyle, params.className, params.caption, params.style, params.left, params.top,
      params.width, params.height, params.parent, nullptr, GetModuleHandleW(nullptr), this);
  if (!created) throwLastError(u"CreateWindowEx");
}

void Window::destroy() noexcept {
  if (handle_) keepingLastError([this] { DestroyWindow(handle_); });
}

void Window::registerClass(const wchar_t* className, HICON icon, HCURSOR cursor) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, className, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = className;
  if (!RegisterClassExW(&windowClass)) throwLastError(u"RegisterClassEx");
}

WNDPROC Window::registerSuperclass(const wchar_t* className, const wchar_t* systemClass) {
  WNDCLASSEXW system{};
  system.cbSize = sizeof system;
  if (!GetClassInfoExW(nullptr, systemClass, &system)) throwLastError(u"GetClassInfoEx");
  const WNDPROC systemProcedure = system.lpfnWndProc;
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, className, &existing)) return systemProcedure;
  // Same extra bytes and styles: the system procedure keeps its state in them.
  WNDCLASSEXW superclass = system;
  superclass.cbSize = sizeof superclass;
  superclass.lpfnWndProc = windowProcedure;
  superclass.hInstance = instance;
  superclass.lpszClassName = className;
  superclass.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  if (!RegisterClassExW(&superclass)) throwLastError(u"RegisterClassEx");
  return systemProcedure;
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return defaultHandling(message, wParam, lParam);
}

LRESULT Window::defaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK Window::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(window, message, wParam, lParam);

  LRESULT result = 0;
  try {
    result = self->handleMessage(message, wParam, lParam);
  } catch (...) {
    // An error that leaves an event handler is the user's to read; the loop goes on.
    handleEventException(std::current_exception());
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
  }
  return result;
}

}  // namespace forms
