#pragma once
// While one lives, every dialog box that the calling thread makes for the given owner is
// watched: another program may hide, show or move it with SetWindowPos, which sends the box
// its messages and none to the program's own windows, and the box's own menu or move, for
// which the rules wait, ends in the box alone. The watch hands each such change to the
// program, whose rules then set the box right.
#include <windows.h>

namespace forms {

class BoxWatch {
 public:
  // `changed` runs on the thread, from inside the box's window procedure.
  BoxWatch(HWND owner, void (*changed)(void* context) noexcept, void* context) noexcept;
  ~BoxWatch();
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

 private:
  static LRESULT CALLBACK onCreation(int code, WPARAM wParam, LPARAM lParam) noexcept;
  static LRESULT CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;

  HWND owner_;
  void (*changed_)(void*) noexcept;
  void* context_;
  HHOOK hook_ = nullptr;
  BoxWatch* outer_;  // a box may come while another is up: the one watched before
};

}  // namespace forms
