#include "forms/memo.h"

#include <windowsx.h>

#include "forms/application.h"
#include "forms/font.h"
#include "forms/form.h"
#include "forms/wide_text.h"
#include "portable/utf.h"

namespace forms {
namespace {

constexpr wchar_t memoClassName[] = L"TMemo";

int systemColorIndex(SystemColor color) {
  switch (color) {
    case SystemColor::WindowText:
      return COLOR_WINDOWTEXT;
    case SystemColor::Window:
      return COLOR_WINDOW;
    case SystemColor::BtnFace:
      return COLOR_BTNFACE;
  }
  return COLOR_WINDOW;
}

DWORD memoStyle(const MemoSpec& spec) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL;
  if (spec.tabStop) style |= WS_TABSTOP;
  if (spec.readOnly) style |= ES_READONLY;
  // Wrapped lines never scroll sideways by themselves.
  if (!spec.wordWrap) style |= ES_AUTOHSCROLL;
  if (spec.scrollBars == ScrollBars::Horizontal || spec.scrollBars == ScrollBars::Both) {
    style |= WS_HSCROLL;
  }
  if (spec.scrollBars == ScrollBars::Vertical || spec.scrollBars == ScrollBars::Both) {
    style |= WS_VSCROLL;
  }
  return style;
}

}  // namespace

TMemo::TMemo(TForm& parent, const MemoSpec& spec, const FontSpec& font)
    : TComponent(spec.name),
      form_(parent),
      systemProcedure_(registerSuperclass(memoClassName, L"EDIT")),
      font_(createFont(font)),
      align_(spec.align),
      tabOrder_(spec.tabOrder),
      tabStop_(spec.tabStop),
      color_(spec.color),
      fontColor_(font.color) {
  create({memoClassName, L"", memoStyle(spec), WS_EX_CLIENTEDGE, spec.bounds.left, spec.bounds.top,
          spec.bounds.width, spec.bounds.height, parent.handle()});
  SendMessageW(handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // 0 lifts the control's default limit to the largest text it can hold.
  SendMessageW(handle(), EM_LIMITTEXT, static_cast<WPARAM>(spec.maxLength), 0);
}

TMemo::~TMemo() { destroy(); }  // see Window::destroy

std::u16string TMemo::text() const {
  const int length = GetWindowTextLengthW(handle());
  if (length <= 0) return {};
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT copied =
      SendMessageW(handle(), WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

void TMemo::setText(const std::u16string& text) {
  // Setting the same text again would only reset the caret and the scroll position.
  if (static_cast<std::size_t>(GetWindowTextLengthW(handle())) == text.size() &&
      this->text() == text) {
    return;
  }
  if (!SendMessageW(handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide(text)))) {
    throw Exception(u"Mémoire insuffisante pour afficher le texte");
  }
  if (Application) Application->invalidatePicture();
}

LRESULT TMemo::controlColors(HDC dc) const {
  SetTextColor(dc, GetSysColor(systemColorIndex(fontColor_)));
  SetBkColor(dc, GetSysColor(systemColorIndex(color_)));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(systemColorIndex(color_)));
}

LRESULT TMemo::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press that comes soon after another at the same place is reported as a double
      // click: a press all the same, and its release ends the program like any other.
      pressed_ = true;
      break;
    case WM_LBUTTONUP: {
      // click-ends-now. The control captures the mouse while selecting, so a release outside
      // it still arrives here, with a point outside the client area: that is no click.
      const LRESULT result = defaultHandling(message, wParam, lParam);
      if (pressed_) {
        pressed_ = false;
        RECT client;
        GetClientRect(handle(), &client);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&client, point) && OnClick) OnClick(this);
      }
      return result;
    }
    case WM_CANCELMODE:
      pressed_ = false;
      break;
    case WM_EXITMENULOOP:
      // The text's own context menu: the window rules waited while it was open.
      if (Application) Application->requestReconcile();
      break;
    case WM_SETFOCUS: {
      const LRESULT result = defaultHandling(message, wParam, lParam);
      form_.focusArrived(*this);
      return result;
    }
    default:
      break;
  }
  return defaultHandling(message, wParam, lParam);
}

LRESULT TMemo::defaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(systemProcedure_, handle(), message, wParam, lParam);
}

}  // namespace forms
