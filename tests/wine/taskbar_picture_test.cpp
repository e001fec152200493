// The requests Windows sends the program for its taskbar thumbnail and its Peek preview,
// sent from another program as Windows sends them, at every size, in sight and minimised:
// each is answered at once, and the program stays as it was, its GDI objects too.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "gdi_object_count.h"
#include "notice_process.h"

namespace wine_tests {
namespace {

struct Request {
  const char* name;
  UINT message;
  int width, height;  // the largest size, for the thumbnail
};

// From the smallest to more than any screen, and sizes of nothing.
constexpr Request requests[] = {
    {"thumbnail 1x1", WM_DWMSENDICONICTHUMBNAIL, 1, 1},
    {"thumbnail 200x120", WM_DWMSENDICONICTHUMBNAIL, 200, 120},
    {"thumbnail 120x200", WM_DWMSENDICONICTHUMBNAIL, 120, 200},
    {"thumbnail at the form's size", WM_DWMSENDICONICTHUMBNAIL, 696, 480},
    {"thumbnail 4000x3000", WM_DWMSENDICONICTHUMBNAIL, 4000, 3000},
    {"thumbnail 65535x65535", WM_DWMSENDICONICTHUMBNAIL, 65535, 65535},
    {"thumbnail 0x0", WM_DWMSENDICONICTHUMBNAIL, 0, 0},
    {"thumbnail 0x100", WM_DWMSENDICONICTHUMBNAIL, 0, 100},
    {"thumbnail 100x0", WM_DWMSENDICONICTHUMBNAIL, 100, 0},
    {"live preview", WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0, 0},
};

// Windows gives the largest width in the high word and the largest height in the low word.
LPARAM largest(const Request& request) {
  return MAKELPARAM(static_cast<WORD>(request.height), static_cast<WORD>(request.width));
}

class TaskbarPicture : public testing::Test {
 protected:
  void SetUp() override {
    folder.write(L"contenu.txt", "Premi\xC3\xA8re ligne de la notice\r\nDeuxi\xC3\xA8me ligne\r\n");
    process.emplace(StartOptions{.folder = folder.path()});
    form = process->form();
    ASSERT_NE(form, nullptr) << "the notice window never appeared";
    memo = process->memo();
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(eventually([&] { return !(text = windowText(memo)).empty(); }));
    application = process->applicationWindow();
    ASSERT_NE(application, nullptr);
    bounds = windowRect(form);
  }

  // Sends the request as Windows would: the program must answer within half a second, and
  // with zero, as a window that handles either message answers.
  void ask(const Request& request) {
    DWORD_PTR result = 1;
    const bool answered = SendMessageTimeoutW(application, request.message, 0, largest(request),
                                              SMTO_ABORTIFHUNG, 500, &result) != 0;
    EXPECT_TRUE(answered) << request.name << ": no answer within 0.5 s";
    if (answered) EXPECT_EQ(result, 0u) << request.name;
  }

  // No error box, the form where it was, as large, as visible, with the same text.
  void expectAsItWas(bool formInSight) {
    EXPECT_TRUE(process->running());
    EXPECT_EQ(findTopLevel(process->id(), L"#32770", false), nullptr) << "an error box came";
    const RECT now = windowRect(form);
    EXPECT_TRUE(EqualRect(&now, &bounds)) << "the form moved or changed size";
    EXPECT_EQ(IsWindowVisible(form) != FALSE, formInSight);
    EXPECT_EQ(windowText(memo), text);
  }

  ScratchFolder folder;
  std::optional<NoticeProcess> process;
  HWND form = nullptr;
  HWND memo = nullptr;
  HWND application = nullptr;
  RECT bounds{};
  std::wstring text;
};

TEST_F(TaskbarPicture, EveryRequestIsAnsweredAtOnceInSightAndMinimised) {
  for (const Request& request : requests) ask(request);
  expectAsItWas(true);

  // Minimised, the program keeps the form hidden at its place: the picture is drawn from it.
  PostMessageW(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }));
  for (const Request& request : requests) ask(request);
  expectAsItWas(false);
}

// What this Wine's dwmapi.dll offers decides what the requests exercise: the program draws
// the picture only where it can hand it over.
bool wineDwmapiTakesPictures() {
  const HMODULE dwmapi = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dwmapi) return false;
  const bool takes = GetProcAddress(dwmapi, "DwmSetIconicThumbnail") &&
                     GetProcAddress(dwmapi, "DwmSetIconicLivePreviewBitmap");
  FreeLibrary(dwmapi);
  return takes;
}

// Wine's row gui-resources-count-nothing in docs/wine-differences.md.
TEST_F(TaskbarPicture, AThousandRequestsLeaveItsGdiObjectsAsTheyWere) {
  if (!wineDwmapiTakesPictures()) {
    GTEST_SKIP() << "this Wine's dwmapi.dll has no DwmSetIconicThumbnail or "
                    "DwmSetIconicLivePreviewBitmap: the program answers without drawing";
  }
  const GdiObjectCount count;
  std::cout << "GDI objects counted by " << count.how() << "\n";
  if (!count.works()) GTEST_SKIP() << "no GDI object count to trust: " << count.how();
  const HANDLE handle =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process->id());
  ASSERT_NE(handle, nullptr);

  // Once first, so that what the first drawing makes to keep (fonts, brushes) is counted in.
  for (const Request& request : requests) ask(request);
  const std::optional<long> before = count.of(handle);
  for (int i = 0; i < 1000; ++i) {
    const Request& request = requests[i % 2 == 0 ? 1 : 9];  // a thumbnail, then a preview
    ask(request);
    if (testing::Test::HasFailure()) break;
  }
  const std::optional<long> after = count.of(handle);
  CloseHandle(handle);
  ASSERT_TRUE(before && after) << "the count of the program's GDI objects could not be read";
  std::cout << "GDI objects of the program: " << *before << " before, " << *after << " after\n";
  EXPECT_EQ(*after, *before);
  expectAsItWas(true);
}

}  // namespace
}  // namespace wine_tests
