// The hidden application window, seen from inside the process that owns its menu and its
// activation.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "forms/form.h"

namespace {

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

class NoticeForm : public forms::TForm {
 public:
  explicit NoticeForm(forms::TApplication& owner)
      : TForm(owner, L"TFORM1",
              {{"FormActivate", [](forms::TObject*) {}}, {"Memo1Click", [](forms::TObject*) {}}}) {}
};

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

}  // namespace
