// The form's picture that Windows shows for the taskbar button, drawn in the process that
// owns the windows, for each way the form may stand: in sight, hidden by another program,
// hidden while the program is minimised, never shown yet, and under the error box.
#include "forms/form_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/memo.h"
#include "notice_form.h"
#include "notice_process.h"
#include "portable/exception.h"

namespace wine_tests {
namespace {

// A first line dense with ink, then an empty line: the one dark, the other white.
constexpr char16_t noticeText[] = u"WWWWWWWWWWWWWWWWWWWWWWWW\r\n\r\nfin\r\n";
constexpr int firstLineLength = 24;
// Long enough to make the box wide, so that its caption has room clear of its text.
constexpr char16_t boxText[] =
    u"Erreur voulue, pour voir la boîte dans l'image de la fiche, assez longue pour l'élargir";

void processMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

RECT rectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// A picture's pixels, read from its DIB section; colours as COLORREF (0x00BBGGRR).
class Picture {
 public:
  explicit Picture(HBITMAP bitmap) {
    DIBSECTION section{};
    valid_ = GetObjectW(bitmap, sizeof section, &section) == sizeof section;
    if (!valid_) return;
    bitsPerPixel_ = section.dsBm.bmBitsPixel;
    width_ = section.dsBm.bmWidth;
    height_ = section.dsBm.bmHeight;
    // Read back through GDI, rows top to bottom whatever the bitmap's own order.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    const HDC screen = GetDC(nullptr);
    valid_ = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height_), pixels_.data(), &info,
                       DIB_RGB_COLORS) == height_;
    ReleaseDC(nullptr, screen);
  }
  bool valid() const { return valid_; }
  int bitsPerPixel() const { return bitsPerPixel_; }
  // Windows takes the fourth byte of each pixel for its opacity.
  bool opaque() const {
    return std::ranges::all_of(pixels_, [](std::uint32_t pixel) { return pixel >> 24 == 0xFF; });
  }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF at(int x, int y) const {
    const std::uint32_t pixel = pixels_[static_cast<std::size_t>(y * width_ + x)];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }

 private:
  bool valid_ = false;
  int bitsPerPixel_ = 0, width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

int luminance(COLORREF c) {
  return (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
}

bool alike(COLORREF a, COLORREF b, int tolerance = 24) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Between two colours, channel by channel: a caption drawn as a gradient.
bool between(COLORREF c, COLORREF a, COLORREF b, int tolerance = 24) {
  const auto in = [&](int v, int x, int y) {
    return v >= std::min(x, y) - tolerance && v <= std::max(x, y) + tolerance;
  };
  return in(GetRValue(c), GetRValue(a), GetRValue(b)) &&
         in(GetGValue(c), GetGValue(a), GetGValue(b)) &&
         in(GetBValue(c), GetBValue(a), GetBValue(b));
}

bool captionColour(COLORREF c) {
  return between(c, GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_GRADIENTACTIVECAPTION)) ||
         between(c, GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_GRADIENTINACTIVECAPTION));
}

std::string hex(COLORREF c) {
  char text[16];
  snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// What the test knows of the windows it made, in the form's window coordinates.
struct Layout {
  RECT form;       // the form's window, on the screen
  RECT memo;       // the text box's client area
  int lineHeight;  // from one line of the text box to the next
  int firstLineRight;
  std::optional<RECT> box;  // the error box's window
};

RECT relative(RECT rect, const RECT& origin) {
  OffsetRect(&rect, -origin.left, -origin.top);
  return rect;
}

Layout layoutOf(HWND form, HWND memo, HWND box) {
  Layout layout{};
  layout.form = rectOf(form);
  RECT client{};
  GetClientRect(memo, &client);
  MapWindowPoints(memo, nullptr, reinterpret_cast<POINT*>(&client), 2);
  layout.memo = relative(client, layout.form);
  const auto secondLine = static_cast<WPARAM>(SendMessageW(memo, EM_LINEINDEX, 1, 0));
  const LRESULT second = SendMessageW(memo, EM_POSFROMCHAR, secondLine, 0);
  const LRESULT first = SendMessageW(memo, EM_POSFROMCHAR, 0, 0);
  const LRESULT last = SendMessageW(memo, EM_POSFROMCHAR, firstLineLength - 1, 0);
  layout.lineHeight = static_cast<short>(HIWORD(second)) - static_cast<short>(HIWORD(first));
  layout.firstLineRight = static_cast<short>(LOWORD(last));
  if (box) layout.box = relative(rectOf(box), layout.form);
  return layout;
}

struct Size {
  int width, height;
};
// Asked sizes: a taskbar's thumbnail, limited by its width and by its height; more than the
// screen (never enlarged); the smallest; a strip.
constexpr Size askedSizes[] = {{200, 200}, {400, 120}, {10000, 10000}, {1, 1}, {3, 500}};

// Every check of one picture, as the test knows the windows; returns the failures.
std::string checkPicture(HBITMAP bitmap, const Layout& layout, Size asked) {
  std::string failures;
  const auto fail = [&](const std::string& what) { failures += what + "\n"; };
  const Picture picture(bitmap);
  if (!bitmap || !picture.valid()) return "no DIB section\n";
  if (picture.bitsPerPixel() != 32)
    fail("bits per pixel: " + std::to_string(picture.bitsPerPixel()));
  if (!picture.opaque()) fail("not opaque throughout");
  const int formWidth = layout.form.right - layout.form.left;
  const int formHeight = layout.form.bottom - layout.form.top;
  const int width = picture.width();
  const int height = picture.height();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width > asked.width || height > asked.height) fail("larger than asked: " + size);
  if (width > formWidth || height > formHeight) fail("larger than the form: " + size);
  if (width < 1 || height < 1) return failures + "empty\n";
  const double exactHeight = static_cast<double>(formHeight) * width / formWidth;
  const double exactWidth = static_cast<double>(formWidth) * height / formHeight;
  if (std::abs(height - exactHeight) >= 1.0 && std::abs(width - exactWidth) >= 1.0) {
    fail("not the form's proportions: " + size);
  }
  if (width != std::min(asked.width, formWidth) && height != std::min(asked.height, formHeight)) {
    fail("smaller than it could be: " + size);
  }
  if (width < 150) return failures;  // too small to read anything in

  // Form coordinates to the picture's.
  const auto at = [&](int x, int y) {
    return picture.at(std::clamp(x * width / formWidth, 0, width - 1),
                      std::clamp(y * height / formHeight, 0, height - 1));
  };
  // The caption band: between the frame's top and the client area, clear of the title
  // (on the left) and the buttons (on the right).
  const COLORREF caption = at(formWidth * 55 / 100, layout.memo.top / 2);
  if (!captionColour(caption)) fail("the caption band is " + hex(caption));

  // The text box: white where it holds no text, below the text and clear of the box.
  const POINT blank{layout.memo.left + (layout.memo.right - layout.memo.left) * 6 / 10,
                    layout.memo.top + (layout.memo.bottom - layout.memo.top) * 85 / 100};
  if (layout.box && PtInRect(&*layout.box, blank)) fail("the test's blank point is under the box");
  const COLORREF white = at(blank.x, blank.y);
  if (!alike(white, GetSysColor(COLOR_WINDOW), 2)) fail("the text box is " + hex(white));

  // The first line dark with ink, the empty line below it white.
  int firstLineDarkest = 255;
  int secondLineDarkest = 255;
  for (int x = layout.memo.left + 2; x < layout.memo.left + layout.firstLineRight; ++x) {
    for (int y = layout.memo.top + 2; y < layout.memo.top + layout.lineHeight - 2; ++y) {
      firstLineDarkest = std::min(firstLineDarkest, luminance(at(x, y)));
      secondLineDarkest = std::min(secondLineDarkest, luminance(at(x, y + layout.lineHeight)));
    }
  }
  if (firstLineDarkest > 160) fail("no ink on the first line: " + std::to_string(firstLineDarkest));
  if (secondLineDarkest < 220) fail("ink on the empty line: " + std::to_string(secondLineDarkest));

  if (layout.box) {
    // The box's own caption, where the form alone would show the white text box.
    const RECT& box = *layout.box;
    const COLORREF boxCaption = at(box.left + (box.right - box.left) * 60 / 100,
                                   box.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2);
    if (!captionColour(boxCaption)) fail("the box's caption band is " + hex(boxCaption));
  }
  return failures;
}

// Renders at every asked size and checks each picture.
void checkEverySize(HWND form, HWND box, const Layout& layout, std::string& failures) {
  for (const Size asked : askedSizes) {
    const forms::UniqueBitmap bitmap =
        forms::renderFormPicture(form, box, SIZE{asked.width, asked.height});
    const std::string found = checkPicture(bitmap.get(), layout, asked);
    if (!found.empty()) {
      failures += "asked " + std::to_string(asked.width) + "x" + std::to_string(asked.height) +
                  ":\n" + found;
    }
  }
}

struct Scene {
  const char* name;
  // Puts the form where the scene has it; returns false if Windows did not follow.
  bool (*arrange)(forms::TApplication&, NoticeForm&);
  bool boxUp;
};

bool inSight(forms::TApplication&, NoticeForm& form) {
  form.show();
  processMessages();
  return IsWindowVisible(form.handle()) && !IsIconic(form.handle());
}

bool hiddenByAnotherProgram(forms::TApplication& application, NoticeForm& form) {
  // Hidden from outside with nothing processed after it: the rules would bring it back.
  if (!inSight(application, form)) return false;
  ShowWindow(form.handle(), SW_HIDE);
  return !IsWindowVisible(form.handle());
}

bool programMinimised(forms::TApplication& application, NoticeForm& form) {
  if (!inSight(application, form)) return false;
  application.minimize();
  processMessages();
  return IsIconic(application.handle()) && !IsWindowVisible(form.handle()) &&
         !IsIconic(form.handle());
}

bool neverShown(forms::TApplication&, NoticeForm& form) { return !IsWindowVisible(form.handle()); }

void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }

class FormPicture : public testing::TestWithParam<Scene> {};

TEST_P(FormPicture, ShowsTheFormAsItStandsScaledToFitTheAskedSize) {
  const Scene& scene = GetParam();
  forms::TApplication application;
  NoticeForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  form->memo("Memo1").setText(noticeText);
  ASSERT_TRUE(scene.arrange(application, *form)) << "the windows did not take the scene";
  const HWND memo = form->memo("Memo1").handle();

  std::string failures;
  if (!scene.boxUp) {
    checkEverySize(form->handle(), nullptr, layoutOf(form->handle(), memo, nullptr), failures);
  } else {
    // The box holds this thread in its modal loop; another thread looks at it meanwhile, and
    // the windows draw themselves for it as the loop takes its messages.
    std::atomic<bool> seen = false;
    std::thread watcher([&] {
      HWND box = nullptr;
      seen = eventually(
          [&] { return (box = findTopLevel(GetCurrentProcessId(), L"#32770", true)) != nullptr; });
      if (!box) return;
      checkEverySize(form->handle(), box, layoutOf(form->handle(), memo, box), failures);
      pressOk(box);
    });
    application.showException(forms::Exception(boxText));
    watcher.join();
    ASSERT_TRUE(seen) << "the error box never came";
  }
  EXPECT_EQ(failures, "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, FormPicture,
                         testing::Values(Scene{"InSight", inSight, false},
                                         Scene{"HiddenByAnotherProgram", hiddenByAnotherProgram,
                                               false},
                                         Scene{"ProgramMinimised", programMinimised, false},
                                         Scene{"NeverShown", neverShown, false},
                                         Scene{"UnderTheErrorBox", inSight, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wine_tests
