// The text box in the system's colours: the window colour behind the text and the window
// text colour for it, followed when the user changes them (a high-contrast scheme) and when
// they come back. SetSysColors changes them for the whole session on Windows (under Wine,
// for this process): the test puts back the colours it found, on every path out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/gdi_objects.h"
#include "forms/memo.h"
#include "notice_form.h"

namespace wine_tests {
namespace {

// A first line dense with ink, then empty lines: below them the box shows its background.
constexpr char16_t noticeText[] = u"WWWWWWWWWWWWWWWWWWWWWWWW\r\n\r\n\r\n";

constexpr std::array<int, 2> changedElements = {COLOR_WINDOW, COLOR_WINDOWTEXT};

struct Scheme {
  const char* name;
  COLORREF window, windowText;
};

void setScheme(const Scheme& scheme) {
  const std::array<COLORREF, 2> values = {scheme.window, scheme.windowText};
  SetSysColors(static_cast<int>(changedElements.size()), changedElements.data(), values.data());
}

// The colours the test found, put back when it ends.
class SchemeRestorer {
 public:
  SchemeRestorer()
      : found_{"the colours found", GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)} {}
  SchemeRestorer(const SchemeRestorer&) = delete;
  SchemeRestorer& operator=(const SchemeRestorer&) = delete;
  ~SchemeRestorer() { setScheme(found_); }
  const Scheme& found() const { return found_; }

 private:
  Scheme found_;
};

void processMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

std::string hex(COLORREF c) {
  char text[16];
  snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

bool alike(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The form's answer to each colour request the text box sends it (read-only, it sends
// WM_CTLCOLORSTATIC; editable, WM_CTLCOLOREDIT); returns the failures.
std::string checkAnswers(HWND form, HWND memo, const Scheme& scheme) {
  std::string failures;
  for (const UINT message : {WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}) {
    const std::string name = message == WM_CTLCOLOREDIT ? "WM_CTLCOLOREDIT" : "WM_CTLCOLORSTATIC";
    const forms::MemoryDC dc(CreateCompatibleDC(nullptr));
    if (!dc) return "no DC\n";
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        form, message, reinterpret_cast<WPARAM>(dc.get()), reinterpret_cast<LPARAM>(memo)));
    LOGBRUSH described{};
    if (!brush || GetObjectW(brush, sizeof described, &described) != sizeof described) {
      failures += name + ": no brush\n";
      continue;
    }
    if (described.lbStyle != BS_SOLID || described.lbColor != scheme.window) {
      failures += name + ": the brush is " + hex(described.lbColor) + "\n";
    }
    if (GetBkColor(dc.get()) != scheme.window) {
      failures += name + ": the background colour is " + hex(GetBkColor(dc.get())) + "\n";
    }
    if (GetTextColor(dc.get()) != scheme.windowText) {
      failures += name + ": the text colour is " + hex(GetTextColor(dc.get())) + "\n";
    }
  }
  return failures;
}

// The text box's client area as the screen shows it, drawn again first.
std::vector<COLORREF> paintedPixels(HWND memo, const RECT& client) {
  RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
  std::vector<COLORREF> pixels;
  const forms::WindowDC dc(memo);
  if (!dc.get()) return pixels;
  for (int y = client.top; y < client.bottom; ++y) {
    for (int x = client.left; x < client.right; ++x) pixels.push_back(GetPixel(dc.get(), x, y));
  }
  return pixels;
}

std::string checkPainting(HWND memo, const Scheme& scheme) {
  RECT client{};
  GetClientRect(memo, &client);
  const int width = client.right - client.left;
  const auto firstLine = static_cast<int>(SendMessageW(memo, EM_POSFROMCHAR, 0, 0) >> 16);
  const auto secondLine = static_cast<int>(
      SendMessageW(memo, EM_POSFROMCHAR,
                   static_cast<WPARAM>(SendMessageW(memo, EM_LINEINDEX, 1, 0)), 0) >>
      16);
  const int lineHeight = secondLine - firstLine;
  if (width <= 0 || lineHeight <= 0) return "no room to look at\n";
  const std::vector<COLORREF> pixels = paintedPixels(memo, client);
  if (pixels.size() != static_cast<std::size_t>(width) * (client.bottom - client.top)) {
    return "the text box's pixels could not be read\n";
  }
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
  std::string failures;
  // Below the text, clear of the edges: background only.
  const COLORREF blank = at(width * 6 / 10, (client.bottom - client.top) * 85 / 100);
  if (!alike(blank, scheme.window, 2)) failures += "the background is painted " + hex(blank) + "\n";
  // The first line: ink in the text colour.
  bool ink = false;
  for (int y = firstLine; y < firstLine + lineHeight && !ink; ++y) {
    for (int x = 2; x < width / 2 && !ink; ++x) ink = alike(at(x, y), scheme.windowText, 24);
  }
  if (!ink) failures += "no ink in " + hex(scheme.windowText) + " on the first line\n";
  return failures;
}

TEST(TextBoxColours, FollowTheSystemsWindowColoursToHighContrastAndBack) {
  const SchemeRestorer restorer;
  // High Contrast Black's window colours, unlike any default scheme's.
  const Scheme highContrast{"high contrast", RGB(0, 0, 0), RGB(255, 255, 255)};
  ASSERT_NE(restorer.found().window, highContrast.window)
      << "the colours found are already the high-contrast ones: nothing would change";

  forms::TApplication application;
  NoticeForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  form->memo("Memo1").setText(noticeText);
  form->show();
  processMessages();
  const HWND memo = form->memo("Memo1").handle();
  ASSERT_TRUE(IsWindowVisible(memo));

  for (const Scheme& scheme : {restorer.found(), highContrast, restorer.found()}) {
    setScheme(scheme);
    processMessages();
    ASSERT_EQ(GetSysColor(COLOR_WINDOW), scheme.window) << "SetSysColors did not take";
    EXPECT_EQ(checkAnswers(form->handle(), memo, scheme) + checkPainting(memo, scheme), "")
        << "in " << scheme.name << " (window " << hex(scheme.window) << ", text "
        << hex(scheme.windowText) << ")";
  }
}

}  // namespace
}  // namespace wine_tests
