// The standard error box, seen from inside: an event handler that fails shows its message
// and the program goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "forms/application.h"
#include "forms/form.h"
#include "notice_form.h"
#include "notice_process.h"
#include "portable/exception.h"
#include "replaced_import.h"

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
  bool formActiveAfterOk = false;
  bool focusInTextBoxAfterOk = false;
};

HWND findOwnBox() { return findTopLevel(GetCurrentProcessId(), L"#32770", true); }

// What happens to the box, its owner (the application window) and the form, in order, as
// the thread that shows the box sees it. The box must be left to disable its owner, for it
// enables it again only if it disabled it, and before it goes, so that the activation comes
// back to the owner as it goes. An owner disabled before the box is asked for stays disabled
// as the box goes, and Windows hands the activation to another program. A hook carries no
// data of its own, so this lives at namespace level.
struct ModalSteps {
  HWND owner = nullptr;
  HWND form = nullptr;
  HWND box = nullptr;
  FARPROC messageBox = nullptr;  // the system's, which the test's own calls on
  std::vector<std::string> seen;
  bool incomplete = false;

  void record(const char* step) noexcept {
    try {
      seen.emplace_back(step);
    } catch (...) {
      incomplete = true;
    }
  }
};
ModalSteps modalSteps;

// Windows calls this on the thread that shows the box: nothing may leave it.
LRESULT CALLBACK recordModalSteps(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HC_ACTION) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent.message == WM_INITDIALOG && !modalSteps.box) {
      modalSteps.box = sent.hwnd;
    } else if (sent.message == WM_DESTROY && sent.hwnd == modalSteps.box) {
      modalSteps.record("box destroyed");
    } else if (sent.message == WM_ENABLE && sent.hwnd == modalSteps.owner) {
      modalSteps.record(sent.wParam ? "owner enabled" : "owner disabled");
    } else if (sent.message == WM_ENABLE && sent.hwnd == modalSteps.form) {
      modalSteps.record(sent.wParam ? "form enabled" : "form disabled");
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Stands in for MessageBoxW in this test program: the class layer's calls come here.
int WINAPI recordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept {
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  modalSteps.record("box asked for");
  const int answer = reinterpret_cast<MessageBoxFunction>(
      reinterpret_cast<void*>(modalSteps.messageBox))(owner, text, caption, type);
  modalSteps.record("box answered");
  return answer;
}

// The hook for this thread, for as long as the object lives.
class ThreadHook {
 public:
  ThreadHook(int type, HOOKPROC procedure)
      : hook_(SetWindowsHookExW(type, procedure, nullptr, GetCurrentThreadId())) {}
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;
  ~ThreadHook() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  bool installed() const noexcept { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

// Wine's row message-box-enables-a-disabled-owner in docs/wine-differences.md.
TEST(StandardErrorBox, ShowsTheHandlersErrorAndDisablesTheFormUntilOk) {
  forms::TApplication application;
  FailingForm* form = nullptr;
  application.createForm(form);
  ASSERT_NE(form, nullptr);
  const HWND formWindow = form->handle();
  const ReplacedImport messageBox(
      "user32.dll", "MessageBoxW",
      reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&recordMessageBox)));
  modalSteps = {
      .owner = application.handle(), .form = formWindow, .messageBox = messageBox.original()};
  const ThreadHook hook(WH_CALLWNDPROC, recordModalSteps);
  ASSERT_TRUE(hook.installed());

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
      seen.formActiveAfterOk =
          eventually([&] { return keyboardOf(formWindow).hwndActive == formWindow; });
      seen.focusInTextBoxAfterOk = eventually([&] {
        const HWND focus = keyboardOf(formWindow).hwndFocus;
        return focus && className(focus) == L"TMemo";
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
  EXPECT_FALSE(modalSteps.incomplete);
  EXPECT_EQ(
      modalSteps.seen,
      (std::vector<std::string>{"form disabled", "box asked for", "owner disabled", "owner enabled",
                                "box destroyed", "box answered", "form enabled"}));
  EXPECT_TRUE(seen.formEnabledAfterOk);
  EXPECT_TRUE(seen.formActiveAfterOk);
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

// Counts the class layer's boxes in this test program, and answers them without showing one.
std::atomic<int> boxesAsked{0};
int WINAPI countMessageBox(HWND, LPCWSTR, LPCWSTR, UINT) noexcept {
  ++boxesAsked;
  return IDOK;
}

// A close posts the quit: a box run then would take it and close at once, a flash before the
// end. The same error before the close is told, which shows the count sees the box.
TEST(StandardErrorBox, TellsAnErrorOnlyWhileNoCloseIsEndingTheProgram) {
  for (const bool closed : {false, true}) {
    forms::TApplication application;
    NoticeForm* form = nullptr;
    application.createForm(form);
    ASSERT_NE(form, nullptr);
    const ReplacedImport messageBox(
        "user32.dll", "MessageBoxW",
        reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&countMessageBox)));
    boxesAsked = 0;
    if (closed) form->close();
    application.showException(forms::Exception(u"Erreur E/S 5"));
    EXPECT_EQ(boxesAsked.load(), closed ? 0 : 1) << (closed ? "after the close" : "before it");
    // The quit that the close posted is not left for the next case's loop.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

}  // namespace
}  // namespace wine_tests
