#pragma once
// The application object: the hidden window that carries the taskbar button, the forms
// it owns, the message loop and every way the program ends.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/background_work.h"
#include "forms/gdi_objects.h"
#include "forms/taskbar_picture.h"
#include "forms/window.h"
#include "portable/window_rules.h"

namespace forms {

class TForm;

class TApplication : public Window {
 public:
  TApplication();
  ~TApplication() override;

  // The main block's first step: nothing needs preparing before the forms are made.
  void initialize() {}

  // Creates a form and stores it in reference; the first one becomes the main form.
  // If construction fails, reference stays null and the error goes on to the caller.
  template <class Form>
  void createForm(Form*& reference) {
    reference = nullptr;
    auto form = std::make_unique<Form>(*this);
    Form* const created = form.get();
    adopt(std::move(form));
    reference = created;
  }

  // Shows the main form as the start-up show mode says and turns the message loop until
  // the program is told to end.
  void run();

  // The ways the program ends (application_ending.cpp). endNow: the click's and the session
  // end's, at once, after the shutdown step; the caller is never returned to. endByClose: a
  // close's: the quit is posted and the user's menu or move ended, or its loop would keep
  // turning with the quit waiting behind it; the loop ends when it takes the quit.
  [[noreturn]] void endNow(int exitCode);
  void endByClose();

  void minimize();
  void restore();
  // Asks for the windows to be set right, once the current message is over: called after
  // every event that can change what they should be. Requests coalesce; any number of
  // runs leaves the windows as one does.
  void requestReconcile() noexcept;

  // Runs `work` on a thread of its own, so that the windows keep answering while it waits
  // on a slow disk, and then `done` back on this thread, as a message of this window: an
  // error that leaves either is told in the error box as a handler's is. A work still
  // under way when the program ends is dropped, and its `done` never runs.
  void runInBackground(std::function<void()> work, std::function<void()> done);

  // The standard error box, owned by the application window: at once, or, where the error
  // comes inside the loop of a menu in sight or of a move, as soon as that loop, which it
  // ends, has returned; never once a close is ending the program.
  void showException(const std::exception& error);

  const std::u16string& title() const noexcept { return title_; }
  HICON icon() const noexcept { return icon_; }
  TForm* mainForm() const noexcept { return mainForm_; }
  TForm* focusedForm() const noexcept { return focusedForm_; }
  void setFocusedForm(TForm* form) noexcept { focusedForm_ = form; }

  // Shown without activation while any form is visible: it carries the taskbar button.
  void showTaskbarButton();
  // The main form's picture, which Windows shows for the taskbar button, has changed.
  void invalidatePicture() const noexcept { picture_.invalidate(); }

  // The shutdown step, on every way out: hides the application's pop-ups and destroys every
  // form it owns; the application window goes with the object. Runs once; later calls do
  // nothing.
  void shutdown() noexcept;

 protected:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void adopt(std::unique_ptr<TForm> form);
  void handleNextMessage();
  void showMainFormAsStarted();
  // The window rules (application_rules.cpp): the facts read from Windows, the rules' actions
  // (portable/window_rules.h) applied.
  void reconcile();
  WindowFacts readWindowFacts() const noexcept;
  void applyWindowActions(const Decision& decision);
  void hideMainForm();
  bool foregroundIsHere() const noexcept;
  void passKeyboardToMainForm();
  void activateErrorBox(HWND box) const noexcept;
  void leaveNoActiveWindowBehind();
  void finishBackgroundWork();
  void showErrorBox(const std::u16string& text);
  // The error box while it is up, in sight or not: null once it is ending.
  HWND errorBox() const noexcept;
  static void requestReconcileOf(void* application) noexcept;

  std::u16string title_;
  HICON icon_ = nullptr;  // a shared resource icon: not destroyed
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  TForm* focusedForm_ = nullptr;
  struct PendingWork {
    std::unique_ptr<BackgroundWork> work;
    std::function<void()> done;
  };
  std::vector<PendingWork> pendingWork_;
  // An error that came inside a menu's or a move's loop, told once the loop has returned.
  std::optional<std::u16string> errorAfterLoop_;
  // What Windows cannot be asked: whether the program has shown itself as started, and
  // whether the application window was minimised since the main form was last shown, which
  // owes the form a show at the restore.
  bool started_ = false;
  bool minimisedSinceFormShown_ = false;
  bool reconcilePosted_ = false;
  bool quitPosted_ = false;  // a close is ending the program
  bool loopEnded_ = false;   // the loop has taken the quit
  bool shutDown_ = false;
  TaskbarPicture picture_;
};

// The one application object, from its construction to its destruction.
extern TApplication* Application;

// Called by the window procedure for every error that leaves an event handler.
void handleEventException(const std::exception_ptr& error) noexcept;

}  // namespace forms
