// The hidden application window, seen from inside the process that owns its menu.
#include <gtest/gtest.h>

#include "forms/application.h"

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

}  // namespace
