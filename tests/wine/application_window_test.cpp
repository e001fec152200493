// The hidden application window, seen from inside the process that owns its menu and its
// activation.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/form.h"
#include "forms/memo.h"
#include "notice_form.h"

namespace {

using wine_tests::NoticeForm;

TEST(ApplicationWindow, ItsSystemMenuOffersNoMaximizeSizeOrMove) {
  forms::TApplication application;
  const HMENU menu = GetSystemMenu(application.handle(), FALSE);
  ASSERT_NE(menu, nullptr);
  for (const UINT command : {SC_MAXIMIZE, SC_SIZE, SC_MOVE}) {
    EXPECT_EQ(GetMenuState(menu, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
  }
  EXPECT_NE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// Wine's row minimised-window-stays-active in docs/wine-differences.md.
// Minimising a window activates the next one, which on Windows may be the form's owner, the
// application window: the form must stay minimised then. Wine keeps a minimised form active,
// so the test hands the activation over from the form itself, as Windows does.
TEST(ApplicationWindow, TheActivationFromAFormBeingMinimisedDoesNotRestoreIt) {
  forms::TApplication application;
  NoticeForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  form->show();
  ASSERT_EQ(GetActiveWindow(), form->handle());

  ShowWindow(form->handle(), SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(form->handle()));
  SetActiveWindow(application.handle());
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_TRUE(IsIconic(form->handle()));
}

// Windows activates the application window when its taskbar button is clicked. The keyboard
// stayed in that hidden window until the rules' next run, and keys typed meanwhile went
// nowhere: it must be in the form's text before the next message is taken.
TEST(ApplicationWindow, GivenTheActivationItPassesTheKeyboardToTheFormAtOnce) {
  forms::TApplication application;
  NoticeForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  form->show();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  ASSERT_EQ(GetForegroundWindow(), form->handle()) << "the form is shown in front";

  SetActiveWindow(application.handle());
  const HWND focus = GetFocus();
  EXPECT_EQ(focus, form->memo("Memo1").handle())
      << "the keyboard is in " << focus << "; the application window is " << application.handle();
  EXPECT_EQ(GetActiveWindow(), form->handle());
}

}  // namespace
