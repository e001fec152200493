// How the program starts: the show mode its starter asks for, the title it takes from its
// file name, and what happens when its stored window definition is broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "mouse.h"
#include "notice_process.h"
#include "user_loops.h"
#include "window_creations.h"
#include "window_in_front.h"

namespace wine_tests {
namespace {

TEST(StartUp, ShowModeMaximisedOpensMaximisedWithTheTextBoxFillingIt) {
  ScratchFolder folder;
  folder.write(L"contenu.txt", "");
  NoticeProcess process({.folder = folder.path(), .showMode = SW_SHOWMAXIMIZED});
  const HWND form = process.form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(IsZoomed(form));
  EXPECT_TRUE(eventually([&] { return textBoxFillsForm(form, process.memo()); }));
}

// Started with show mode 7 (minimised, not activated) on a one-line notice: only the
// application window is there, minimised, until something restores it.
class StartedMinimised : public testing::Test {
 protected:
  void SetUp() override {
    folder.write(L"contenu.txt", "Bonjour\r\n");
    process.emplace(StartOptions{.folder = folder.path(), .showMode = SW_SHOWMINNOACTIVE});
    application = process->applicationWindow();
    ASSERT_NE(application, nullptr);
    ASSERT_TRUE(eventually([&] { return IsIconic(application) != FALSE; }));
  }

  ScratchFolder folder;
  std::optional<NoticeProcess> process;
  HWND application = nullptr;
};

TEST_F(StartedMinimised, ShowsOnlyTheTaskbarButtonUntilRestored) {
  EXPECT_EQ(process->form(1s), nullptr) << "no form is shown while minimised";

  PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  const HWND form = process->form();
  ASSERT_NE(form, nullptr) << "restoring shows the notice window";
  EXPECT_FALSE(IsZoomed(form));
  EXPECT_EQ(windowRect(form).right - windowRect(form).left, 696);
  clickLeft(centreOf(clientRectOnScreen(process->memo())));
  EXPECT_EQ(process->waitForExit(), 0u);
}

// Restored without activation (Win+Shift+M, another program's SW_SHOWNOACTIVATE), a program
// started minimised shows its window behind the one the user works in.
TEST_F(StartedMinimised, RestoredWithoutActivationLeavesTheUserInFront) {
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  ShowWindow(application, SW_SHOWNOACTIVATE);
  ASSERT_NE(process->form(), nullptr) << "restoring shows the notice window";
  expectStillInFront(elsewhere, *process);
}

// The notice is read when the window is first activated; a window shown without being
// activated must not stay blank, or the user's click into it to read it would be the click
// that ends the program before the text appears.
TEST_F(StartedMinimised, RestoredWithoutActivationShowsTheNoticeAtOnceAndOnlyOnce) {
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  ShowWindow(application, SW_SHOWNOACTIVATE);
  const HWND form = process->form();
  ASSERT_NE(form, nullptr) << "restoring shows the notice window";
  expectForegroundKept(elsewhere, *process);
  const HWND memo = process->memo();
  EXPECT_TRUE(eventually([&] { return windowText(memo) == L"Bonjour\r\n"; }))
      << "the text box holds " << textLength(memo) << " characters";

  // The activation that comes later reads nothing more: the notice is read once per run.
  SetForegroundWindow(form);
  GUITHREADINFO gui{};
  ASSERT_TRUE(eventually([&] {
    gui = keyboardOf(form);
    return gui.hwndActive == form && gui.hwndFocus == memo;
  }));
  EXPECT_EQ(windowText(memo), L"Bonjour\r\n");
}

// A notice that cannot be read is told in the standard error box. Its OK is the user's
// step into the program: the keyboard then goes to the notice window, not to the hidden
// window that carries the taskbar button, which was active when the box came.
TEST_F(StartedMinimised,
       RestoredWithoutActivationTellsOfAMissingNoticeThenGivesTheFormTheKeyboard) {
  std::filesystem::remove(folder.path() / L"contenu.txt");
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));

  ShowWindow(application, SW_SHOWNOACTIVATE);
  const HWND box = process->messageBox();
  ASSERT_NE(box, nullptr) << "the missing notice is told";
  const HWND form = process->form();
  ASSERT_NE(form, nullptr);
  const HWND memo = process->memo();
  pressOk(box);
  GUITHREADINFO gui{};
  EXPECT_TRUE(eventually([&] {
    gui = keyboardOf(form);
    return gui.hwndActive == form && gui.hwndFocus == memo;
  })) << "active: "
      << gui.hwndActive << " (the form " << form << ", the application window " << application
      << "), focus: " << gui.hwndFocus;
}

// Another program opens the menu of the program started minimised, as a keyboard tool
// would, while the user works elsewhere, and then restores it: the read's error comes inside
// the menu's loop. Its box came up on top of that loop, which could not turn again until
// OK: the menu stayed open beneath, dead, the program took it for the user's, and left the
// box behind the form that another program then brought to the front. The box ends the
// menu, as Windows' own boxes do, and comes up once the menu has gone.
TEST_F(StartedMinimised, AMenuOpenAsTheReadFailsEndsBeforeTheErrorBox) {
  std::filesystem::remove(folder.path() / L"contenu.txt");
  const WindowInFront elsewhere;
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == elsewhere.handle(); }));
  const HWND form = process->waitForTopLevel(L"TForm1", false);
  ASSERT_NE(form, nullptr);
  const DWORD thread = GetWindowThreadProcessId(form, nullptr);
  const UserLoop& menu = userLoops[0];
  PostMessageW(form, WM_SYSCOMMAND, menu.command, menu.lParam);
  ASSERT_TRUE(eventually([&] { return inLoop(thread, menu); })) << "the menu never opened";

  ShowWindow(application, SW_SHOWNOACTIVATE);
  const HWND box = process->messageBox();
  ASSERT_NE(box, nullptr) << "the missing notice is told";
  EXPECT_FALSE(inLoop(thread, menu)) << "the box stands inside the menu's loop";
  SetForegroundWindow(form);
  EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == box; }))
      << "the form stays in front of the box";
  pressOk(box);
  EXPECT_TRUE(eventually([&] { return keyboardOf(form).hwndFocus == process->memo(); }));
}

struct TitleCase {
  const wchar_t* fileName;
  const wchar_t* title;
};

class TitleFromFileName : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromFileName, LabelsTheApplicationWindow) {
  ScratchFolder folder;
  folder.write(L"contenu.txt", "");
  const auto copy = folder.path() / GetParam().fileName;
  ASSERT_TRUE(CopyFileW(builtNotice().c_str(), copy.c_str(), FALSE));
  NoticeProcess process({.program = copy, .folder = folder.path()});
  const HWND application = process.applicationWindow();
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(windowText(application), GetParam().title);
}

// One name per folder: file names differ only in case would be the same file.
INSTANTIATE_TEST_SUITE_P(Names, TitleFromFileName,
                         testing::Values(TitleCase{L"NOTICE.EXE", L"Notice"},
                                         TitleCase{L"notice.exe", L"notice"},
                                         TitleCase{L"My.Notice.exe", L"My"},
                                         TitleCase{L"\u00C9T\u00C9.exe", L"\u00C9t\u00E9"}));

// Replaces the stored window definition in a copy of the program.
void storeDefinition(const std::filesystem::path& program, const std::string& definition) {
  const HANDLE update = BeginUpdateResourceW(program.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  ASSERT_TRUE(UpdateResourceW(
      update, MAKEINTRESOURCEW(10), L"TFORM1", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
      const_cast<char*>(definition.data()), static_cast<DWORD>(definition.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
}

struct BrokenStartCase {
  const char* name;
  std::optional<WORD> showMode;
  bool hidesTheFirstWindow;  // a hidden or minimised mode, spent on a throwaway window
};

class BrokenDefinition : public testing::TestWithParam<BrokenStartCase> {
 protected:
  // A copy of the program whose stored window definition is broken at line 2.
  std::filesystem::path brokenCopy() {
    folder.write(L"contenu.txt", "");
    auto copy = folder.path() / L"Notice.exe";
    EXPECT_TRUE(CopyFileW(builtNotice().c_str(), copy.c_str(), FALSE));
    storeDefinition(copy, "object Form1: TForm1\n  Colour = clRed\nend\n");
    return copy;
  }

  ScratchFolder folder;
};

// Windows gives the starter's show mode to the first main-looking window shown, which here
// would be the box: whatever the mode, the box must be seen, or the program never ends.
TEST_P(BrokenDefinition, GivesAVisibleLastChanceBoxInFrontAndExitCodeOne) {
  const auto copy = brokenCopy();
  ASSERT_FALSE(HasFailure());

  NoticeProcess process(
      {.program = copy, .folder = folder.path(), .showMode = GetParam().showMode});
  const HWND box = process.messageBox();
  ASSERT_NE(box, nullptr) << "the error is shown, not swallowed";
  EXPECT_FALSE(IsIconic(box));
  EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == box; })) << "the box is in front";
  EXPECT_EQ(windowText(box), L"Erreur de l'application");
  const std::wstring text = messageBoxText(box);
  EXPECT_TRUE(text.starts_with(L"Exception EFormDefinitionError dans le module Notice.exe \u00E0 "))
      << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(L"ligne 2"), std::wstring::npos) << "the message names the line";
  EXPECT_EQ(process.form(200ms), nullptr);
  pressOk(box);
  EXPECT_EQ(process.waitForExit(), 1u);
}

// A throwaway window shown normally would take the activation and, destroyed, hand it to
// another program before the box comes up: only a mode that would hide the box is worth it.
TEST_P(BrokenDefinition, ThrowsAWindowAwayOnlyToSpendAShowModeThatWouldHideTheBox) {
  const auto copy = brokenCopy();
  ASSERT_FALSE(HasFailure());

  NoticeProcess process({.program = copy,
                         .folder = folder.path(),
                         .showMode = GetParam().showMode,
                         .suspended = true});
  WindowCreations creations(process.id());
  process.resume();
  HWND box = nullptr;
  ASSERT_TRUE(eventually([&] {
    creations.takeEvents();
    return (box = findTopLevel(process.id(), L"#32770", true)) != nullptr;
  })) << "the error is shown";
  // Events come in order: once the box's has come, so has every earlier window's.
  ASSERT_TRUE(eventually([&] {
    creations.takeEvents();
    return creations.seen(box);
  })) << "the box's creation is seen";
  ASSERT_FALSE(creations.incomplete());
  EXPECT_EQ(creations.thrownAwayBefore(box).size(), GetParam().hidesTheFirstWindow ? 1u : 0u);
  pressOk(box);
  EXPECT_EQ(process.waitForExit(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ShowModes, BrokenDefinition,
    testing::Values(BrokenStartCase{"None", std::nullopt, false},
                    BrokenStartCase{"Normal", WORD{SW_SHOWNORMAL}, false},
                    BrokenStartCase{"WithoutActivation", WORD{SW_SHOWNOACTIVATE}, false},
                    BrokenStartCase{"Maximised", WORD{SW_SHOWMAXIMIZED}, false},
                    BrokenStartCase{"Hidden", WORD{SW_HIDE}, true},
                    BrokenStartCase{"Minimised", WORD{SW_SHOWMINIMIZED}, true},
                    BrokenStartCase{"MinimisedWithoutActivation", WORD{SW_SHOWMINNOACTIVE}, true},
                    BrokenStartCase{"Minimise", WORD{SW_MINIMIZE}, true},
                    BrokenStartCase{"ForceMinimise", WORD{SW_FORCEMINIMIZE}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wine_tests
