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
  // Destroys the window, if it still exists. Each class that handles messages calls this in
  // its own destructor (TForm, TMemo, and TApplication in its shutdown step): once ~Window
  // runs, the derived part is gone, and the messages of the window's end (WM_DESTROY, the
  // children's end, the activation and focus moving on) would reach Window's own handling,
  // with the derived members they speak of already destroyed, and a superclass's system
  // procedure (TMemo's EDIT) would never hear of its end and free what it keeps. ~Window
  // calls it again, which then does nothing.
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
