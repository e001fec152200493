#pragma once
// The multi-line text box: the system's EDIT control under the class name "TMemo", with
// a click event, whole-text access and the colours of an editable box even when read-only.
#include <windows.h>

#include <string>

#include "forms/component.h"
#include "forms/gdi_objects.h"
#include "forms/window.h"
#include "portable/form_definition.h"

namespace forms {

class TForm;

class TMemo : public TComponent, public Window {
 public:
  TMemo(TForm& parent, const MemoSpec& spec, const FontSpec& font);
  ~TMemo() override;

  std::u16string text() const;
  // Hands the whole text to the control in one step. Throws when the control cannot
  // hold it, rather than leaving it cut without a word.
  void setText(const std::u16string& text);

  Align align() const noexcept { return align_; }
  int tabOrder() const noexcept { return tabOrder_; }
  bool tabStop() const noexcept { return tabStop_; }

  // The answer to WM_CTLCOLOR*, which the parent passes back to the control.
  LRESULT controlColors(HDC dc) const;

  // Raised when the left button is released inside the client area after being pressed
  // on the control.
  TNotifyEvent OnClick;

 protected:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT defaultHandling(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  TForm& form_;
  WNDPROC systemProcedure_;
  UniqueFont font_;
  Align align_;
  int tabOrder_;
  bool tabStop_;
  SystemColor color_;
  SystemColor fontColor_;
  bool pressed_ = false;
};

}  // namespace forms
