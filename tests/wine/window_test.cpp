// The notice window as Windows sees it: classes, styles, owner, size, place and layout.
#include <gtest/gtest.h>

#include "notice_process.h"
#include "user_loops.h"

namespace wine_tests {
namespace {

// What the system's multi-line text control allows when told "no limit".
LRESULT systemMaximumTextLimit() {
  const HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_MULTILINE, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  const LRESULT limit = SendMessageW(edit, EM_GETLIMITTEXT, 0, 0);
  DestroyWindow(edit);
  return limit;
}

class NoticeWindow : public testing::Test {
 protected:
  void SetUp() override {
    folder.write(L"contenu.txt", "");
    process.emplace(StartOptions{.folder = folder.path()});
    form = process->form();
    ASSERT_NE(form, nullptr) << "the notice window never appeared";
    memo = process->memo();
    ASSERT_NE(memo, nullptr);
  }

  void expectMemoFillsForm() const {
    EXPECT_TRUE(eventually([&] { return textBoxFillsForm(form, memo); }))
        << "the text box must cover the client area exactly";
  }

  ScratchFolder folder;
  std::optional<NoticeProcess> process;
  HWND form = nullptr;
  HWND memo = nullptr;
};

TEST_F(NoticeWindow, IsTheFormOwnedByTheHiddenApplicationWindow) {
  EXPECT_EQ(windowText(form), L"A l'attention de l'utilisateur");
  EXPECT_EQ(GetWindowLongW(form, GWL_STYLE) & ~WS_VISIBLE & ~WS_MINIMIZE & ~WS_MAXIMIZE,
            0x06CF0000);
  EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

  const HWND application = GetWindow(form, GW_OWNER);
  ASSERT_NE(application, nullptr) << "an unowned form would get a taskbar button of its own";
  EXPECT_EQ(className(application), L"TApplication");
  EXPECT_EQ(windowText(application), L"Notice");
  EXPECT_TRUE(IsWindowVisible(application)) << "it carries the taskbar button";
  const RECT applicationRect = windowRect(application);
  EXPECT_EQ(applicationRect.right - applicationRect.left, 0);
  EXPECT_EQ(applicationRect.bottom - applicationRect.top, 0);
  const LONG applicationStyle = GetWindowLongW(application, GWL_STYLE);
  EXPECT_FALSE(applicationStyle & (WS_MAXIMIZEBOX | WS_THICKFRAME));
}

TEST_F(NoticeWindow, HoldsOneReadOnlyTextBoxWithBothScrollBars) {
  EXPECT_EQ(GetWindowLongW(memo, GWL_STYLE) & ~WS_VISIBLE, 0x44310844);
  EXPECT_TRUE(GetWindowLongW(memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_EQ(FindWindowExW(form, memo, nullptr, nullptr), nullptr) << "the text box is alone";
  EXPECT_EQ(windowText(memo), L"");
  EXPECT_EQ(SendMessageW(memo, EM_GETLIMITTEXT, 0, 0), systemMaximumTextLimit())
      << "no limit of the program's own";

  // Read-only for the user: typing changes nothing.
  PostMessageW(memo, WM_CHAR, L'x', 0);
  PostMessageW(memo, WM_CHAR, L'\r', 0);
  PostMessageW(memo, WM_CHAR, L'\t', 0);
  Sleep(300);
  EXPECT_EQ(windowText(memo), L"");
}

TEST_F(NoticeWindow, KeepsItsDesignedSizeAndIsCentredOnTheScreen) {
  struct Expected {
    int screenWidth, screenHeight, left, top;
  };
  // The suite runs on several virtual desktops; each size has its known place.
  constexpr Expected places[] = {
      {800, 600, 52, 60}, {1024, 768, 164, 144}, {640, 480, 0, 0}, {1280, 1024, 292, 272}};
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  const Expected* expected = nullptr;
  for (const auto& place : places) {
    if (place.screenWidth == width && place.screenHeight == height) expected = &place;
  }
  ASSERT_NE(expected, nullptr) << "no expected place for a " << width << "x" << height << " screen";
  const RECT rect = windowRect(form);
  EXPECT_EQ(rect.left, expected->left);
  EXPECT_EQ(rect.top, expected->top);
  EXPECT_EQ(rect.right - rect.left, 696);
  EXPECT_EQ(rect.bottom - rect.top, 480);
  expectMemoFillsForm();
}

TEST_F(NoticeWindow, TextBoxFollowsResizeMaximiseAndRestore) {
  SetWindowPos(form, nullptr, 10, 20, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(eventually([&] { return windowRect(form).right == 410; }));
  expectMemoFillsForm();

  ShowWindow(form, SW_MAXIMIZE);
  ASSERT_TRUE(eventually([&] { return IsZoomed(form) != FALSE; }));
  expectMemoFillsForm();

  ShowWindow(form, SW_RESTORE);
  ASSERT_TRUE(eventually([&] { return !IsZoomed(form); }));
  EXPECT_EQ(windowRect(form).right, 410) << "restore brings back the size before";
  expectMemoFillsForm();
}

TEST_F(NoticeWindow, IsNotCentredAgainAfterTheUserMovesIt) {
  SetWindowPos(form, nullptr, 5, 7, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  ShowWindow(form, SW_HIDE);
  ShowWindow(form, SW_SHOW);
  Sleep(200);
  EXPECT_EQ(windowRect(form).left, 5);
  EXPECT_EQ(windowRect(form).top, 7);
}

class TheUsersLoop : public NoticeWindow, public testing::WithParamInterface<UserLoop> {};

// A menu, a move or a size is the user's until the user ends it: the program sets its
// windows right only once it has ended. Acting inside it (handing the activation on,
// minimising the application in the form's place) would end a menu under the user's
// pointer on Windows. Only the taskbar button comes back at once: showing it without
// activation ends nothing.
TEST_P(TheUsersLoop, IsLeftAloneUntilItEndsAndThenTheWindowsAreSetRight) {
  if (const std::string why = whyTheLoopCannotBeHeldOpen(GetParam()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == form; }));
  const HWND application = process->applicationWindow();
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);
  PostMessageW(form, WM_SYSCOMMAND, GetParam().command, GetParam().lParam);
  ASSERT_TRUE(eventually([&] { return inLoop(thread, GetParam()); })) << "the loop never opened";
  // The menu's own window is open a moment after the thread enters menu mode.
  Sleep(300);

  ShowWindow(application, SW_HIDE);  // another program hides the taskbar button
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(application) != FALSE; }))
      << "the taskbar button did not come back while the loop was open";
  ShowWindow(form, SW_SHOWMINNOACTIVE);  // and minimises the form alone
  // Nothing to wait for: the program must not act at all in that time.
  Sleep(500);
  EXPECT_TRUE(inLoop(thread, GetParam())) << "the loop was ended under the user";
  EXPECT_FALSE(IsIconic(application)) << "the program acted inside the user's loop";

  for (int press = 0; press < 2 && inLoop(thread, GetParam()); ++press) {
    pressEscape();
    eventually([&] { return !inLoop(thread, GetParam()); }, 1s);
  }
  ASSERT_FALSE(inLoop(thread, GetParam())) << "Escape did not end the loop";
  // Wine's row move-end-opens-minimised-windows-menu in docs/wine-differences.md.
  // Wine 8 may then open the system menu of the window that the move leaves minimised, as
  // a click on a minimised window's icon does (seen where a program before this one had been
  // closed inside its keyboard move): a menu in sight, which the program waits for as for
  // any the user has open. Escape closes it, into the bare menu mode, where the rules go on.
  bool menuClosed = false;
  EXPECT_TRUE(eventually([&] {
    if (!menuClosed && menuInSight(process->id())) {
      pressEscape();
      menuClosed = true;
    }
    return IsIconic(application) && !IsWindowVisible(form);
  })) << "once the loop ended, the form minimised alone did not minimise the program";
}

// Escape closes the system menu but leaves the thread in the bare menu mode, where nothing
// is in sight and the user works no menu: the rules go on as the menu closes. They waited
// for the next event, and the form that another program minimised alone stood minimised on
// the screen with no way back.
TEST_F(NoticeWindow, AMenuClosedByEscapeLetsTheRulesGoOn) {
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == form; }));
  const HWND application = process->applicationWindow();
  PostMessageW(form, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  ASSERT_TRUE(eventually([&] { return menuInSight(process->id()); })) << "the menu never opened";
  ShowWindow(form, SW_SHOWMINNOACTIVE);
  Sleep(300);
  ASSERT_FALSE(IsIconic(application)) << "the program acted inside the user's menu";
  ASSERT_TRUE(menuInSight(process->id())) << "the minimise closed the menu";

  pressEscape();
  ASSERT_TRUE(eventually([&] { return !menuInSight(process->id()); }))
      << "Escape did not close the menu";
  EXPECT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }))
      << "once the menu closed, the form minimised alone did not minimise the program";
}

INSTANTIATE_TEST_SUITE_P(Loops, TheUsersLoop, testing::ValuesIn(userLoops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wine_tests
