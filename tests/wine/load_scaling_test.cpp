// Load-time scaling as the real definition meets this screen: the definition was made at
// 120 pixels per inch; the Wine desktop has 96.
#include <gtest/gtest.h>

#include <map>

#include "forms/application.h"
#include "forms/form.h"
#include "notice_form.h"

namespace {

using wine_tests::NoticeForm;

// Height of "0" in the form's font as fitted to 96 pixels per inch (-10, from -13 at 120).
int digitHeightInFittedFormFont() {
  const HFONT font =
      CreateFontW(-10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif");
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, font);
  SIZE size{};
  GetTextExtentPoint32W(screen, L"0", 1, &size);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  return size.cy;
}

TEST(LoadScaling, FitsTheTextBoxFontToA96DpiScreen) {
  const HDC screen = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(pixelsPerInch, 96) << "the test desktop runs at 96 pixels per inch";

  forms::TApplication application;
  NoticeForm* form = nullptr;
  application.createForm(form);
  const HWND memo = FindWindowExW(form->handle(), nullptr, L"TMemo", nullptr);
  ASSERT_NE(memo, nullptr);
  LOGFONTW font{};
  ASSERT_NE(
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font),
      0);
  EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
  EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);

  // The 8-point text box font of the definition, scaled by how tall "0" measures here
  // against the 16 pixels it measured where the definition was made.
  const std::map<int, LONG> heightForDigitHeight = {{13, -11}, {14, -12}, {15, -12}, {16, -13}};
  const int digitHeight = digitHeightInFittedFormFont();
  ASSERT_TRUE(heightForDigitHeight.contains(digitHeight)) << "\"0\" measures " << digitHeight;
  EXPECT_EQ(font.lfHeight, heightForDigitHeight.at(digitHeight));

  // The window keeps the outer size the definition stores, whatever the scaling.
  RECT bounds{};
  GetWindowRect(form->handle(), &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 696);
  EXPECT_EQ(bounds.bottom - bounds.top, 480);
}

}  // namespace
