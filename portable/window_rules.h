#pragma once
// The window rules as data: the facts that Windows gives in, the actions to take out, and the
// names of the rules that asked for them. No window is needed to run them: the program reads
// the facts from Windows and applies the actions (TApplication::reconcile); the tests run
// them over every combination of facts. The rules themselves stand in window_rules.inc.
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace forms {

enum class Rule : std::uint8_t {
#define WINDOW_RULE(identifier, name, when, then) identifier,
#define WINDOW_RULE_ELSEWHERE(identifier, name, what, where) identifier,
#include "portable/window_rules.inc"
#undef WINDOW_RULE
#undef WINDOW_RULE_ELSEWHERE
};

struct RuleRow {
  std::string_view name;
  std::string_view when;  // for a rule that stands elsewhere: what it does
  std::string_view then;  // for a rule that stands elsewhere: where it stands
  Rule rule;
  bool decidedHere;  // decided by decideWindowActions, from the facts alone
};

// Every rule, in the list's order: those decided from the facts first, in the order they apply.
inline constexpr RuleRow ruleRows[] = {
#define WINDOW_RULE(identifier, name, when, then) {name, when, then, Rule::identifier, true},
#define WINDOW_RULE_ELSEWHERE(identifier, name, what, where) \
  {name, what, where, Rule::identifier, false},
#include "portable/window_rules.inc"
#undef WINDOW_RULE
#undef WINDOW_RULE_ELSEWHERE
};

// In the header, so that the rules' texts go only where a name is asked for (the tests): the
// program itself needs none of them.
constexpr std::string_view nameOf(Rule rule) noexcept {
  for (const RuleRow& row : ruleRows) {
    if (row.rule == rule) return row.name;
  }
  return {};
}

// What Windows says of the two windows at one moment. Where one of the program's own windows
// is named active, it is the active window of the program's thread, which may be so while
// another program holds the foreground.
struct WindowFacts {
  bool applicationInSight = true;  // the application window, which carries the taskbar button
  bool applicationMinimised = false;
  bool formVisible = false;
  bool formMinimised = false;
  bool programInFront = false;  // the foreground window is one of the program's
  bool userLoop = false;        // a menu in sight, or a window being moved or sized
  bool boxUp = false;           // the error box, in sight or hidden by another program
  bool boxInSight = false;
  bool boxActive = false;
  bool formActive = false;
  bool keyboardInText = false;  // the focus in one of the form's controls
  bool applicationActive = false;
  // The application window was minimised (or the program started minimised) since the form
  // was last shown: its restore, by whatever route, owes the form a show.
  bool minimisedSinceFormShown = false;
  bool firstSightToCome = true;  // the form's activation event has not fired yet

  bool formInSight() const noexcept { return formVisible && !formMinimised; }
  // The combinations Windows can present: a box's states need a box; one active window at most;
  // the focus only in the active window.
  bool possible() const noexcept;
  friend bool operator==(const WindowFacts&, const WindowFacts&) = default;
};

// The actions, in the order they are applied.
enum class Action : std::uint8_t {
  ShowApplicationWindow,  // in sight as it was, minimised or not, activating nothing
  HideForm,
  MinimiseApplication,         // SW_MINIMIZE: the foreground goes on to the next window
  MinimiseApplicationQuietly,  // SW_SHOWMINNOACTIVE
  ForgetMinimise,              // before a show, whose activation event may tell an error
  ShowFormActivated,
  ShowFormQuietly,  // behind the user's window, or under the box
  ShowBox,          // without activation
  ActivateBox,
  BringFormToFront,  // active, the keyboard in its text
  LeaveNoActiveWindow,
  FireFirstSight,  // the form's activation event, which reads the notice
};
inline constexpr int actionCount = static_cast<int>(Action::FireFirstSight) + 1;

template <class Item, int count>
class FlagSet {
 public:
  constexpr void add(Item item) noexcept { bits_ |= bit(item); }
  constexpr bool has(Item item) const noexcept { return (bits_ & bit(item)) != 0; }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  friend constexpr bool operator==(const FlagSet&, const FlagSet&) = default;

 private:
  static_assert(count <= 32);
  static constexpr std::uint32_t bit(Item item) noexcept {
    return std::uint32_t{1} << static_cast<unsigned>(item);
  }
  std::uint32_t bits_ = 0;
};

struct Decision {
  FlagSet<Action, actionCount> actions;
  FlagSet<Rule, static_cast<int>(std::size(ruleRows))> rules;  // the rules that asked for them
  friend bool operator==(const Decision&, const Decision&) = default;
};

// The rules of window_rules.inc applied to the facts, in their order.
Decision decideWindowActions(const WindowFacts& facts) noexcept;

}  // namespace forms
