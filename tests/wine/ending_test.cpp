// Every way the program ends, and the mouse gestures that must not end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "mouse.h"
#include "notice_process.h"
#include "user_loops.h"
#include "window_in_front.h"

namespace wine_tests {
namespace {

class Ending : public testing::Test {
 protected:
  void SetUp() override {
    // Enough lines for the text box to scroll, so its scroll bars are live.
    std::string lines;
    for (int i = 1; i <= 200; ++i) lines += "Ligne " + std::to_string(i) + "\r\n";
    folder.write(L"contenu.txt", lines);
    process.emplace(StartOptions{.folder = folder.path()});
    form = process->form();
    ASSERT_NE(form, nullptr);
    memo = process->memo();
    ASSERT_NE(memo, nullptr);
    ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == form; }))
        << "the notice window is activated when shown";
  }

  void expectStillRunning() const {
    EXPECT_FALSE(process->waitForExit(500ms)) << "the program ended";
  }

  ScratchFolder folder;
  std::optional<NoticeProcess> process;
  HWND form = nullptr;
  HWND memo = nullptr;
};

TEST_F(Ending, LeftClickInTheTextEndsWithZero) {
  clickLeft(centreOf(clientRectOnScreen(memo)));
  EXPECT_EQ(process->waitForExit(), 0u);
}

TEST_F(Ending, OnlyAReleaseInsideTheTextAfterALeftPressInItIsAClick) {
  const RECT text = clientRectOnScreen(memo);
  // Press inside, release outside the window: a selection drag, not a click.
  pressLeft(centreOf(text));
  releaseLeft({windowRect(form).right + 20, text.top + 10});
  expectStillRunning();

  // The vertical scroll bar lies outside the client area.
  const RECT box = windowRect(memo);
  clickLeft({box.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 2, (box.top + box.bottom) / 2});
  expectStillRunning();

  // Right button: the text control's own context menu, which Escape closes.
  clickRight(centreOf(text));
  Sleep(300);
  pressEscape();
  expectStillRunning();

  // The keyboard never clicks.
  PostMessageW(memo, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(memo, WM_KEYDOWN, VK_SPACE, 0);
  expectStillRunning();

  clickLeft(centreOf(clientRectOnScreen(memo)));
  EXPECT_EQ(process->waitForExit(), 0u);
}

TEST_F(Ending, AClickJustAfterADragOutOfTheTextEndsTheProgram) {
  // The click's press comes within the double-click time, where the drag's press was:
  // Windows reports it as a double click, and it is a press in the text all the same. The
  // drag ends on the window's own frame: released beyond the window, the next press came
  // as a plain press under Wine (row double-click-lost-after-release-outside in
  // docs/wine-differences.md).
  const POINT inText = centreOf(clientRectOnScreen(memo));
  pressLeft(inText);
  const RECT frame = windowRect(form);
  releaseLeft({frame.left + 8, frame.top + 4});
  clickLeft(inText);
  EXPECT_EQ(process->waitForExit(), 0u);
}

struct CloseRequest {
  const char* name;
  bool toApplicationWindow;
  UINT message;
  WPARAM wParam;
};

class Closing : public Ending, public testing::WithParamInterface<CloseRequest> {};

TEST_P(Closing, EndsWithZero) {
  const HWND target = GetParam().toApplicationWindow ? process->applicationWindow() : form;
  ASSERT_NE(target, nullptr);
  PostMessageW(target, GetParam().message, GetParam().wParam, 0);
  EXPECT_EQ(process->waitForExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Closing,
    testing::Values(CloseRequest{"CloseBox", false, WM_CLOSE, 0},
                    CloseRequest{"SystemMenuClose", false, WM_SYSCOMMAND, SC_CLOSE},
                    // Close on the taskbar button's menu reaches the application window.
                    CloseRequest{"TaskbarClose", true, WM_SYSCOMMAND, SC_CLOSE},
                    CloseRequest{"TaskbarWmClose", true, WM_CLOSE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Wine's row keyboard-move-ends-at-first-message in docs/wine-differences.md.
// This Wine's keyboard move is told once, before any test starts a program: the probe's own
// window takes the foreground for a moment.
class KeyboardMoveProbe : public testing::Environment {
 public:
  void SetUp() override { keyboardMoveOutlastsAMessage(); }
};
[[maybe_unused]] testing::Environment* const keyboardMoveProbe =
    testing::AddGlobalTestEnvironment(new KeyboardMoveProbe);

class ClosingInsideALoop : public Ending,
                           public testing::WithParamInterface<std::tuple<UserLoop, CloseRequest>> {
};

// A close that only asked the program's loop to end waited behind the menu's or the move's
// own loop, and the program ran on until something else ended it.
TEST_P(ClosingInsideALoop, EndsWithZeroWithinASecond) {
  const auto& [loop, close] = GetParam();
  if (const std::string why = whyTheLoopCannotBeHeldOpen(loop); !why.empty()) GTEST_SKIP() << why;
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);
  PostMessageW(form, WM_SYSCOMMAND, loop.command, loop.lParam);
  ASSERT_TRUE(eventually([&] { return inLoop(thread, loop); })) << "the loop never opened";
  const HWND target = close.toApplicationWindow ? process->applicationWindow() : form;
  ASSERT_NE(target, nullptr);
  PostMessageW(target, close.message, close.wParam, 0);
  // Under qemu's emulation the 32-bit program runs several times slower (NOTICE_SLOWNESS).
  const wchar_t* slowness = _wgetenv(L"NOTICE_SLOWNESS");
  EXPECT_EQ(process->waitForExit(1s * std::max(1, slowness ? _wtoi(slowness) : 1)), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ClosingInsideALoop,
    testing::Combine(testing::ValuesIn(userLoops),
                     testing::Values(CloseRequest{"CloseBox", false, WM_CLOSE, 0},
                                     CloseRequest{"TaskbarClose", true, WM_SYSCOMMAND, SC_CLOSE},
                                     CloseRequest{"SessionEnds", false, WM_ENDSESSION, TRUE})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(Ending, AltF4EndsWithZero) {
  keybd_event(VK_MENU, 0, 0, 0);
  keybd_event(VK_F4, 0, 0, 0);
  keybd_event(VK_F4, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(process->waitForExit(), 0u);
}

TEST_F(Ending, WindowsShuttingDownIsAgreedToAndEndsWithZero) {
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
  EXPECT_EQ(answer, TRUE) << "the program may end";
  expectStillRunning();
  PostMessageW(form, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(process->waitForExit(), 0u);
}

// A release that no press in the text went before is no click.
TEST_F(Ending, AReleaseWithoutAPressInTheTextIsNoClick) {
  // Double-clicking the caption maximises the window under the cursor: the second release
  // then lands on the text.
  const RECT frame = windowRect(form);
  const RECT client = clientRectOnScreen(form);
  const POINT caption{(frame.left + frame.right) / 2, (frame.top + client.top) / 2};
  clickLeft(caption);
  pressLeft(caption);
  ASSERT_TRUE(eventually([&] { return IsZoomed(form) != FALSE; })) << "the double click maximises";
  // The text box follows the maximised form once the form has laid it out again.
  ASSERT_TRUE(eventually([&] {
    const RECT text = clientRectOnScreen(memo);
    return PtInRect(&text, caption) != FALSE;
  })) << "the text lies under the cursor";
  releaseLeft(caption);
  expectStillRunning();

  // A release sent on its own.
  PostMessageW(memo, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  expectStillRunning();
}

struct MinimiseRoute {
  const char* name;
  void (*minimise)(HWND form, HWND application);
  void (*restore)(HWND form, HWND application);
};

void minimiseButton(HWND form, HWND) { PostMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void taskbarRestore(HWND, HWND application) {
  PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
}
// Win+M, Win+Shift+M and other programs minimise and restore the window that has the taskbar
// button without a system command: the owned form is hidden and shown by Windows itself.
void showWindowMinimise(HWND, HWND application) { ShowWindow(application, SW_MINIMIZE); }
void showWindowRestore(HWND, HWND application) { ShowWindow(application, SW_RESTORE); }
// Another program minimises the form itself, which has no taskbar button to restore it by;
// then the application is minimised.
void formThenApplicationMinimised(HWND form, HWND application) {
  ShowWindow(form, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return IsIconic(form) != FALSE; }));
  ShowWindow(application, SW_MINIMIZE);
}
// Restored straight to maximised: no SIZE_RESTORED comes, only SIZE_MAXIMIZED.
void showWindowMaximise(HWND, HWND application) { ShowWindow(application, SW_SHOWMAXIMIZED); }

class MinimiseAndRestore : public Ending, public testing::WithParamInterface<MinimiseRoute> {};

TEST_P(MinimiseAndRestore, BringsTheFormBackActiveWithTheFocusInTheText) {
  ASSERT_TRUE(eventually([&] { return !windowText(memo).empty(); }));
  const std::wstring loaded = windowText(memo);
  const HWND application = process->applicationWindow();
  GetParam().minimise(form, application);
  ASSERT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }));
  expectStillRunning();
  GetParam().restore(form, application);
  ASSERT_TRUE(eventually([&] {
    return IsWindowVisible(form) && !IsIconic(form) && !IsIconic(application);
  })) << "form visible: "
      << IsWindowVisible(form) << ", form minimised: " << IsIconic(form)
      << ", application minimised: " << IsIconic(application);
  const RECT applicationBounds = windowRect(application);
  EXPECT_TRUE(IsRectEmpty(&applicationBounds)) << "the application window is never seen itself";
  GUITHREADINFO gui{};
  EXPECT_TRUE(eventually([&] {
    gui = keyboardOf(form);
    return gui.hwndActive == form && gui.hwndFocus == memo;
  })) << "active: "
      << gui.hwndActive << ", focus: " << gui.hwndFocus;
  EXPECT_EQ(windowText(memo), loaded) << "the notice is loaded once per run, not per activation";
  expectStillRunning();
}

INSTANTIATE_TEST_SUITE_P(
    Routes, MinimiseAndRestore,
    testing::Values(
        MinimiseRoute{"ButtonThenTaskbar", minimiseButton, taskbarRestore},
        MinimiseRoute{"ShowWindowBothWays", showWindowMinimise, showWindowRestore},
        MinimiseRoute{"ShowWindowThenTaskbar", showWindowMinimise, taskbarRestore},
        MinimiseRoute{"ButtonThenShowWindow", minimiseButton, showWindowRestore},
        MinimiseRoute{"ButtonThenShowWindowMaximised", minimiseButton, showWindowMaximise},
        MinimiseRoute{"FormItselfThenTaskbar", formThenApplicationMinimised, taskbarRestore}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestoreWhileElsewhere {
  const char* name;
  void (*restore)(HWND form, HWND application);
  bool activates;  // the restore activates the application window
};

// Win+Shift+M, a second Win+D, Aero Shake and other programs restore without activating.
void showWindowWithoutActivation(HWND, HWND application) {
  ShowWindow(application, SW_SHOWNOACTIVATE);
}

class RestoreWhileTheUserWorksElsewhere
    : public Ending,
      public testing::WithParamInterface<RestoreWhileElsewhere> {};

// Only a restore that activates the application hands the activation on to the form; any
// other leaves the user's window in front, and the user's next click where the text was
// lands in that window, not in the text, which would end the program.
TEST_P(RestoreWhileTheUserWorksElsewhere, TakesTheForegroundOnlyWhenTheRestoreActivates) {
  const HWND application = process->applicationWindow();
  minimiseButton(form, application);
  ASSERT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }));
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  GetParam().restore(form, application);
  ASSERT_TRUE(eventually(
      [&] { return IsWindowVisible(form) && !IsIconic(form) && !IsIconic(application); }));
  if (!GetParam().activates) {
    expectStillInFront(elsewhere, *process);
    return;
  }
  GUITHREADINFO gui{};
  EXPECT_TRUE(eventually([&] {
    gui = keyboardOf(form);
    return GetForegroundWindow() == form && gui.hwndActive == form && gui.hwndFocus == memo;
  })) << "foreground: "
      << GetForegroundWindow() << ", active: " << gui.hwndActive << ", focus: " << gui.hwndFocus;
  expectStillRunning();
}

INSTANTIATE_TEST_SUITE_P(Routes, RestoreWhileTheUserWorksElsewhere,
                         testing::Values(RestoreWhileElsewhere{"Taskbar", taskbarRestore, true},
                                         RestoreWhileElsewhere{"ShowWindowRestore",
                                                               showWindowRestore, true},
                                         RestoreWhileElsewhere{"ShowWindowWithoutActivation",
                                                               showWindowWithoutActivation, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program minimised the form alone. The form has no taskbar button of its own, so
// the application is minimised in its place: the taskbar button, which would otherwise only
// switch to the minimised form, then restores it at the first click, as the user expects.
TEST_F(Ending, AFormMinimisedAloneMinimisesTheApplicationAndOneTaskbarClickBringsItBack) {
  const HWND application = process->applicationWindow();
  ShowWindow(form, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }))
      << "application minimised: " << IsIconic(application)
      << ", form visible: " << IsWindowVisible(form);
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  taskbarRestore(form, application);
  GUITHREADINFO gui{};
  EXPECT_TRUE(eventually([&] {
    gui = keyboardOf(form);
    return IsWindowVisible(form) && !IsIconic(form) && GetForegroundWindow() == form &&
           gui.hwndFocus == memo;
  })) << "form minimised: "
      << IsIconic(form) << ", foreground: " << GetForegroundWindow() << " (the form " << form
      << "), focus: " << gui.hwndFocus;
  expectStillRunning();
}

// Another program minimised the form itself, and the application is then restored without
// activation: the form comes back restored, and the user's window keeps the foreground.
// Whether it also stays behind that window Wine cannot show: some moments after it restores
// a window from minimised, it raises that window over the others, though the restore leaves
// the Z order alone and no message moves the window (row restored-window-raised-later in
// docs/wine-differences.md).
TEST_F(Ending, AFormMinimisedByAnotherProgramComesBackWithoutTakingTheForeground) {
  const HWND application = process->applicationWindow();
  formThenApplicationMinimised(form, application);
  ASSERT_TRUE(eventually([&] { return IsIconic(application) && !IsWindowVisible(form); }));
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  showWindowWithoutActivation(form, application);
  ASSERT_TRUE(eventually([&] {
    return IsWindowVisible(form) && !IsIconic(form) && !IsIconic(application);
  })) << "form visible: "
      << IsWindowVisible(form) << ", form minimised: " << IsIconic(form);
  expectForegroundKept(elsewhere, *process);
  expectStillRunning();
  EXPECT_EQ(GetForegroundWindow(), elsewhere.handle()) << "the form took the foreground";
}

}  // namespace
}  // namespace wine_tests
