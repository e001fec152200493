#pragma once
// A form built from its stored definition: a captioned, sizeable window owned by the
// application window, with its text boxes, its font fitted to the screen, and an
// activation event fired when it first becomes the application's focused form: when it
// gets the focus, or when it is the first form shown and the show leaves it inactive.
#include <windows.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/component.h"
#include "forms/gdi_objects.h"
#include "forms/window.h"
#include "portable/form_definition.h"

namespace forms {

class TApplication;
class TMemo;

// The methods a form class publishes, by the names its definition may bind.
using PublishedMethods = std::vector<std::pair<std::string_view, TNotifyEvent>>;

// Whether showing a form makes it the active window, or leaves the activation where it is.
enum class Activation { Activate, Unchanged };

class TForm : public TComponent, public Window {
 public:
  // Reads the definition stored as the resource definitionName and creates the window,
  // hidden, and its controls. Throws EFormDefinitionError when the definition is bad.
  TForm(TApplication& owner, const wchar_t* definitionName, const PublishedMethods& methods);
  ~TForm() override;

  // Shows the form, activated and in front unless told to leave the activation alone: the
  // first time centred if its definition says so and as the definition's window state says,
  // later as the user left it, out of a minimise too. Either way, the first form shown has
  // fired its activation event once this returns; its handler's error goes on to the
  // caller.
  void show(Activation activation = Activation::Activate);
  // Makes the form the active window, in front if Windows allows it, with the focus in its
  // active control: after a restore by any route the user types and scrolls at once.
  void bringToFront();
  // Whether the keyboard is in one of the form's controls.
  bool holdsKeyboard() const noexcept;
  // A form comes into sight without the activation when a restore leaves the user in
  // another program, or when Windows gives the starter's show mode to the form's first
  // show. Its activation event fills it in, so until some form has had the focus, the
  // first one in sight stands as the focused form.
  void fireOnActivateIfFirstInSight();
  // A close request: closing the main form ends the program, any other form hides.
  void close();

  WindowState windowState() const noexcept { return windowState_; }
  void setWindowState(WindowState state) noexcept { windowState_ = state; }

  // The control the definition names; throws EFormDefinitionError if there is none.
  TMemo& memo(std::string_view name) const;
  // Called by a control that got the keyboard focus.
  void focusArrived(TMemo& control);

  TNotifyEvent OnActivate;

 protected:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void createControls(const FormSpec& spec, const PublishedMethods& methods, int screenPpi);
  void realign();
  // Moves the window, in its normal state, to the middle of the whole primary screen.
  void centreOnScreen();
  // The one place the keyboard goes to the form's text: the control that last had it,
  // else the first in tab order that can take it.
  void focusActiveControl();
  void showWithoutActivation();
  void becomeFocusedForm();

  TApplication& application_;
  Position position_;
  WindowState windowState_;
  SIZE designedSize_;
  UniqueFont font_;
  UniqueIcon icon_;
  std::vector<std::unique_ptr<TMemo>> memos_;
  TMemo* activeControl_ = nullptr;
  bool shownBefore_ = false;
  bool keepZOrder_ = false;  // while a restore that must not raise the form runs
};

}  // namespace forms
