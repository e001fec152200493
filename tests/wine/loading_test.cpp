// The notice as the user sees it in the real program: decoded, split into lines, whole,
// and every failure told in French while the window stays usable.
#include <gtest/gtest.h>

#include "mouse.h"
#include "notice_process.h"
#include "user_loops.h"

namespace wine_tests {
namespace {

std::wstring fromAnsi(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                          static_cast<int>(text.size()))));
  return text;
}

class Loading : public testing::Test {
 protected:
  // Starts the program on the notice and waits until its text box shows something.
  std::wstring shownText(const std::string& notice) {
    folder.write(L"contenu.txt", notice);
    process.emplace(StartOptions{.folder = folder.path()});
    EXPECT_NE(process->form(), nullptr);
    std::wstring text;
    eventually([&] { return !(text = windowText(process->memo())).empty(); });
    return text;
  }

  // The error box's text, after checking its caption; presses OK.
  std::wstring errorBoxText() {
    const HWND box = process->messageBox();
    if (!box) return L"<no box>";
    EXPECT_EQ(windowText(box), L"Notice") << "the box is captioned with the title";
    EXPECT_FALSE(IsWindowEnabled(process->form())) << "the form waits for the box";
    const std::wstring text = messageBoxText(box);
    pressOk(box);
    EXPECT_TRUE(eventually([&] { return IsWindowEnabled(process->form()) != FALSE; }));
    return text;
  }

  void expectClickEndsWithZero() {
    clickLeft(centreOf(clientRectOnScreen(process->memo())));
    EXPECT_EQ(process->waitForExit(), 0u);
  }

  ScratchFolder folder;
  std::optional<NoticeProcess> process;
};

TEST_F(Loading, ShowsAnAnsiNoticeLineByLine) {
  const std::string notice =
      "Cr\xE8me br\xFBl\xE9"
      "e\r\nlone LF\nstays\rCR CR LF\r\r\nlast";
  EXPECT_EQ(shownText(notice), fromAnsi("Cr\xE8me br\xFBl\xE9"
                                        "e\r\nlone LF\nstays\r\nCR CR LF\r\n\r\nlast\r\n"));
}

TEST_F(Loading, DecodesUtf8AndUtf16Notices) {
  EXPECT_EQ(shownText("\xC3\x80 bient\xC3\xB4t \xE2\x82\xAC\r\n"),
            L"\u00C0 bient\u00F4t \u20AC\r\n");
  process.reset();
  EXPECT_EQ(shownText(std::string("\xFF\xFE"
                                  "\xE9\x00\r\x00\n\x00"
                                  "a\x00",
                                  10)),
            L"\u00E9\r\na\r\n");
}

TEST_F(Loading, KeepsEveryByteOfALargeNotice) {
  std::string notice;
  std::wstring expected;
  notice.reserve(9 << 20);
  for (int line = 0; notice.size() < (8u << 20); ++line) {
    const std::string text = "Ligne " + std::to_string(line) + std::string(100, 'x');
    notice += text + "\r\n";
  }
  notice += "fin";
  folder.write(L"contenu.txt", notice);
  process.emplace(StartOptions{.folder = folder.path()});
  const HWND memo = process->memo();
  ASSERT_NE(memo, nullptr);
  // Wine's row cross-process-gettext-unanswered in docs/wine-differences.md.
  // Its length, its start and its last line: the text is too long for one WM_GETTEXT from
  // another process under Wine 10. How long the text box takes to fill depends on the
  // machine, under qemu's emulation and beside other tests most of all (up to 23 s seen):
  // this waits for it, and bench/ measures the reading's speed.
  std::size_t length = 0;
  EXPECT_TRUE(eventually([&] { return (length = textLength(memo)) == notice.size() + 2; }, 90s))
      << "the text box holds " << length << " characters";
  const std::wstring start = textStart(memo, 1 << 18);
  EXPECT_EQ(start, fromAnsi(notice.substr(0, 1 << 18)));
  EXPECT_EQ(lineHolding(memo, notice.size() - 1), L"fin");
}

TEST_F(Loading, AMissingNoticeIsToldAndTheWindowStaysUsable) {
  process.emplace(StartOptions{.folder = folder.path()});
  EXPECT_EQ(errorBoxText(), L"Fichier introuvable.");
  EXPECT_EQ(windowText(process->memo()), L"");
  EXPECT_TRUE(process->running());
  expectClickEndsWithZero();
}

// Another program hides the box by SetWindowPos, which leaves the foreground with the
// hidden box and sends the program's own windows nothing: the box stands for a question the
// user must still answer, and comes back in sight.
TEST_F(Loading, AnErrorBoxHiddenByAnotherProgramComesBack) {
  process.emplace(StartOptions{.folder = folder.path()});
  const HWND box = process->messageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == box; }));
  SetWindowPos(box, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(box) && GetForegroundWindow() == box; }))
      << "the box stayed out of sight";
  EXPECT_EQ(errorBoxText(), L"Fichier introuvable.");
  expectClickEndsWithZero();
}

// The box's own menu or move is the user's, and the rules wait for it; the box alone hears
// it close or end. Hidden meanwhile by another program, the box stayed out of sight once the
// user had closed its menu with Escape, or given up its move.
class ErrorBoxLoop : public Loading, public testing::WithParamInterface<UserLoop> {};

TEST_P(ErrorBoxLoop, ClosedByEscapeBringsTheHiddenBoxBack) {
  const UserLoop& loop = GetParam();
  if (const std::string why = whyTheLoopCannotBeHeldOpen(loop); !why.empty()) GTEST_SKIP() << why;
  process.emplace(StartOptions{.folder = folder.path()});
  const HWND box = process->messageBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == box; }));
  const DWORD thread = GetWindowThreadProcessId(box, nullptr);
  PostMessageW(box, WM_SYSCOMMAND, loop.command, loop.lParam);
  ASSERT_TRUE(eventually([&] { return inLoop(thread, loop); })) << "the loop never opened";
  // The menu's own window is open a moment after the thread enters menu mode.
  Sleep(300);
  SetWindowPos(box, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Sleep(300);
  // One Escape: the menu closes into the bare menu mode, which shows nothing; the move ends.
  pressEscape();
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(box) && GetForegroundWindow() == box; }))
      << "the box stayed out of sight";
  // The bare menu mode ends with the next Escape; OK would open the menu again there.
  if (inLoop(thread, loop)) {
    pressEscape();
    ASSERT_TRUE(eventually([&] { return !inLoop(thread, loop); })) << "the menu mode stayed";
  }
  EXPECT_EQ(errorBoxText(), L"Fichier introuvable.");
  expectClickEndsWithZero();
}

INSTANTIATE_TEST_SUITE_P(Loops, ErrorBoxLoop, testing::Values(userLoops[0], userLoops[1]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loading, ANoticeHeldOpenForWritingGivesCode32) {
  folder.write(L"contenu.txt", "Bonjour\r\n");
  const HANDLE writer = CreateFileW((folder.path() / L"contenu.txt").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  process.emplace(StartOptions{.folder = folder.path()});
  EXPECT_EQ(errorBoxText(), L"Erreur E/S 32.");
  CloseHandle(writer);
  expectClickEndsWithZero();
}

TEST_F(Loading, AFolderNamedLikeTheNoticeIsRefused) {
  CreateDirectoryW((folder.path() / L"contenu.txt").c_str(), nullptr);
  process.emplace(StartOptions{.folder = folder.path()});
  EXPECT_EQ(errorBoxText(), L"Acc\u00E8s au fichier refus\u00E9.");
  expectClickEndsWithZero();
}

TEST_F(Loading, LeavesTheNoticeFreeForOtherProgramsOnceShown) {
  ASSERT_EQ(shownText("Bonjour\r\n"), L"Bonjour\r\n");
  const auto path = folder.path() / L"contenu.txt";
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE) << "an editor can save the notice";
  DWORD written = 0;
  WriteFile(writer, "Autre texte\r\n", 13, &written, nullptr);
  CloseHandle(writer);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  Sleep(200);
  EXPECT_EQ(windowText(process->memo()), L"Bonjour\r\n") << "nothing shown changes";
}

TEST_F(Loading, AnEmptyNoticeLeavesTheTextBoxEmptyWithoutError) {
  folder.write(L"contenu.txt", "");
  process.emplace(StartOptions{.folder = folder.path()});
  ASSERT_NE(process->form(), nullptr);
  EXPECT_EQ(process->messageBox(1s), nullptr);
  EXPECT_EQ(windowText(process->memo()), L"");
  expectClickEndsWithZero();
}

TEST_F(Loading, RandomBytesLoadWithoutCrashAndAClickStillEnds) {
  std::string noise(64 * 1024, '\0');
  unsigned state = 12345;
  for (auto& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  noise[0] = 'x';  // something to show before any early end mark
  folder.write(L"contenu.txt", noise);
  process.emplace(StartOptions{.folder = folder.path()});
  ASSERT_NE(process->form(), nullptr);
  EXPECT_TRUE(eventually([&] { return !windowText(process->memo()).empty(); }));
  EXPECT_EQ(process->messageBox(500ms), nullptr);
  expectClickEndsWithZero();
}

// The program as the package ships it: started in its own folder, on its sample notice.
TEST(Packaged, ShowsTheSampleNoticeAndEndsOnAClick) {
  const auto folder = builtNotice().parent_path();
  NoticeProcess process({.folder = folder});
  if (!process.form()) {
    const std::optional<DWORD> exit = process.waitForExit(0ms);
    FAIL() << "no notice window within 10 s: the program "
           << (exit ? "ended with exit code " + std::to_string(*exit)
                    : std::string(findTopLevel(process.id(), L"TApplication", false)
                                      ? "runs, its application window made"
                                      : "runs, with no window yet"));
  }
  std::wstring text;
  EXPECT_TRUE(eventually([&] { return !(text = windowText(process.memo())).empty(); }));
  EXPECT_TRUE(text.starts_with(L"Notice d'utilisation\r\n")) << text.size();
  clickLeft(centreOf(clientRectOnScreen(process.memo())));
  EXPECT_EQ(process.waitForExit(), 0u);
}

}  // namespace
}  // namespace wine_tests
