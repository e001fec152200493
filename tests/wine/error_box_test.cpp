// The standard error box, seen from inside: an event handler that fails shows its message
// and the program goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "forms/application.h"
#include "forms/form.h"
#include "notice_process.h"
#include "portable/exception.h"

namespace wine_tests {
namespace {

// The notice window's definition, with an activation handler that fails.
class FailingForm : public forms::TForm {
 public:
  explicit FailingForm(forms::TApplication& owner)
      : TForm(owner, L"TFORM1",
              {{"FormActivate",
                [this](forms::TObject*) {
                  ++activations;
                  throw forms::Exception(u"Échec voulu à l'activation");
                }},
               {"Memo1Click", [](forms::TObject*) {}}}) {}
  std::atomic<int> activations{0};
};

struct SeenFromOutside {
  std::wstring caption;
  std::wstring text;
  bool formEnabledWhileOpen = true;
  bool formEnabledAfterOk = false;
  bool focusInTextBoxAfterOk = false;
};

HWND findOwnBox() { return findTopLevel(GetCurrentProcessId(), L"#32770", true); }

TEST(StandardErrorBox, ShowsTheHandlersErrorAndDisablesTheFormUntilOk) {
  forms::TApplication application;
  FailingForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  const HWND formWindow = form->handle();

  SeenFromOutside seen;
  std::thread watcher([&] {
    HWND box = nullptr;
    eventually([&] { return (box = findOwnBox()) != nullptr; });
    if (box) {
      seen.caption = windowText(box);
      seen.text = messageBoxText(box);
      seen.formEnabledWhileOpen = IsWindowEnabled(formWindow);
      pressOk(box);
      eventually([&] { return !IsWindow(box); });
      seen.formEnabledAfterOk = eventually([&] { return IsWindowEnabled(formWindow) != FALSE; });
      GUITHREADINFO gui{};
      gui.cbSize = sizeof gui;
      seen.focusInTextBoxAfterOk = eventually([&] {
        GetGUIThreadInfo(GetWindowThreadProcessId(formWindow, nullptr), &gui);
        return gui.hwndFocus && className(gui.hwndFocus) == L"TMemo";
      });
    }
    // Re-activating the form after the box must not run the handler again.
    SetForegroundWindow(formWindow);
    Sleep(300);
    PostMessageW(formWindow, WM_CLOSE, 0, 0);
  });
  application.run();
  watcher.join();

  EXPECT_EQ(seen.caption, L"class_layer_tests") << "the caption is the application's title";
  EXPECT_EQ(seen.text, L"Échec voulu à l'activation.");
  EXPECT_FALSE(seen.formEnabledWhileOpen) << "the form cannot be clicked while the box is open";
  EXPECT_TRUE(seen.formEnabledAfterOk);
  EXPECT_TRUE(seen.focusInTextBoxAfterOk);
  EXPECT_EQ(form->activations.load(), 1) << "activation is raised once per run";
}

TEST(StandardErrorBox, ShowsNothingForASilentAbort) {
  forms::TApplication application;
  std::atomic<bool> boxSeen = false;
  std::thread watcher([&] {
    HWND box = nullptr;
    boxSeen = eventually([&] { return (box = findOwnBox()) != nullptr; }, 500ms);
    if (box) pressOk(box);
  });
  application.showException(forms::EAbort(u"silence"));
  watcher.join();
  EXPECT_FALSE(boxSeen);
}

}  // namespace
}  // namespace wine_tests
