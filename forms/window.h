#pragma once
// One base for every window the class layer makes: a single static window procedure
// finds the C++ object, and no exception ever unwinds through Windows' own frames.
#include <windows.h>

#include <string>

namespace forms {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND handle() const noexcept { return handle_; }

 protected:
  struct CreateParams {
    const wchar_t* className;
    const wchar_t* caption;
    DWORD style;
    DWORD exStyle;
    int left, top, width, height;
    HWND parent;
  };
  // Creates the window; the object receives every message from WM_NCCREATE on.
  void create(const CreateParams& params);
  void destroy() noexcept;

  // Registers a window class once per process; a failure to register is an error.
  static void registerClass(const wchar_t* className, HICON icon, HCURSOR cursor);
  // Registers a class that behaves like a system class but reaches this object first.
  // Returns the system class's own procedure, which the superclass must call.
  static WNDPROC registerSuperclass(const wchar_t* className, const wchar_t* systemClass);

  virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // What the window does when this object does not handle the message.
  virtual LRESULT defaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Windows calls it: every error is caught inside, none unwinds through Windows' frames.
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept;
  HWND handle_ = nullptr;
};

}  // namespace forms
