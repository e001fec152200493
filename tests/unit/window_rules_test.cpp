#include "portable/window_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using forms::Action;
using forms::Decision;
using forms::Rule;
using forms::WindowFacts;

std::string describe(const WindowFacts& f) {
  std::ostringstream out;
  const std::pair<const char*, bool> named[] = {
      {"applicationInSight", f.applicationInSight},
      {"applicationMinimised", f.applicationMinimised},
      {"formVisible", f.formVisible},
      {"formMinimised", f.formMinimised},
      {"programInFront", f.programInFront},
      {"userLoop", f.userLoop},
      {"boxUp", f.boxUp},
      {"boxInSight", f.boxInSight},
      {"boxActive", f.boxActive},
      {"formActive", f.formActive},
      {"keyboardInText", f.keyboardInText},
      {"applicationActive", f.applicationActive},
      {"minimisedSinceFormShown", f.minimisedSinceFormShown},
      {"firstSightToCome", f.firstSightToCome},
  };
  for (const auto& [name, value] : named) {
    if (value) out << name << ' ';
  }
  return out.str();
}

std::string describe(const Decision& d) {
  static const char* const actionNames[] = {"ShowApplicationWindow", "HideForm",
                                            "MinimiseApplication",   "MinimiseApplicationQuietly",
                                            "ForgetMinimise",        "ShowFormActivated",
                                            "ShowFormQuietly",       "ShowBox",
                                            "ActivateBox",           "BringFormToFront",
                                            "LeaveNoActiveWindow",   "FireFirstSight"};
  static_assert(std::size(actionNames) == forms::actionCount);
  std::ostringstream out;
  for (int a = 0; a < forms::actionCount; ++a) {
    if (d.actions.has(static_cast<Action>(a))) out << actionNames[a] << ' ';
  }
  out << "(rules:";
  for (const auto& row : forms::ruleRows) {
    if (d.rules.has(row.rule)) out << ' ' << row.name;
  }
  return out.str() + ")";
}

// What each action does to the facts, as Windows documents it: one line an action. An
// activation makes a window the active one of the program's thread; it takes the foreground
// only where the program already holds it (SetForegroundWindow's and SetActiveWindow's pages),
// so programInFront is never changed by one. A minimised owner hides the pop-ups it owns.
WindowFacts apply(WindowFacts f, const Decision& d) {
  const auto activate = [&f](bool box, bool form, bool application) {
    f.boxActive = box, f.formActive = form, f.applicationActive = application;
    f.keyboardInText = form;
  };
  if (d.actions.has(Action::ShowApplicationWindow)) f.applicationInSight = true;
  if (d.actions.has(Action::HideForm)) f.formVisible = false;
  // SW_MINIMIZE activates the next top-level window, another program's: the form is hidden.
  if (d.actions.has(Action::MinimiseApplication))
    f.applicationMinimised = true, f.boxInSight = false, f.programInFront = false,
    activate(false, false, false);
  if (d.actions.has(Action::MinimiseApplicationQuietly))
    f.applicationMinimised = true, f.boxInSight = false;
  if (d.actions.has(Action::ForgetMinimise)) f.minimisedSinceFormShown = false;
  // The text takes the keyboard, and with it the form's activation event fires.
  if (d.actions.has(Action::ShowFormActivated))
    f.formVisible = true, f.formMinimised = false, activate(false, true, false),
    f.firstSightToCome = false;
  if (d.actions.has(Action::ShowFormQuietly))
    f.formVisible = true, f.formMinimised = false, f.firstSightToCome = false;
  if (d.actions.has(Action::ShowBox)) f.boxInSight = true;
  if (d.actions.has(Action::ActivateBox)) activate(true, false, false);
  if (d.actions.has(Action::BringFormToFront))
    activate(false, true, false), f.firstSightToCome = false;
  if (d.actions.has(Action::LeaveNoActiveWindow)) activate(false, false, false);
  if (d.actions.has(Action::FireFirstSight)) f.firstSightToCome = false;
  return f;
}

// Named cases, one or more for each rule decided from the facts.
struct RuleCase {
  const char* name;
  WindowFacts facts;
  std::vector<Action> actions;
  std::vector<Rule> rules;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, AskForWhatTheirTableSays) {
  const RuleCase& c = GetParam();
  Decision expected;
  for (const Action action : c.actions) expected.actions.add(action);
  for (const Rule rule : c.rules) expected.rules.add(rule);
  ASSERT_TRUE(c.facts.possible()) << describe(c.facts);
  const Decision decided = forms::decideWindowActions(c.facts);
  EXPECT_EQ(decided, expected) << "facts: " << describe(c.facts)
                               << "\ndecided:  " << describe(decided)
                               << "\nexpected: " << describe(expected);
}

// The form in sight, active, with the keyboard and its notice read: nothing to do.
constexpr WindowFacts settled{.formVisible = true,
                              .programInFront = true,
                              .formActive = true,
                              .keyboardInText = true,
                              .firstSightToCome = false};

WindowFacts with(WindowFacts f, auto change) {
  change(f);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    testing::Values(
        RuleCase{"settled", settled, {}, {}},
        RuleCase{"application window hidden by another program",
                 with(settled, [](WindowFacts& f) { f.applicationInSight = false; }),
                 {Action::ShowApplicationWindow},
                 {Rule::TaskbarButtonKept}},
        RuleCase{"application window hidden while the user moves the form",
                 with(settled,
                      [](WindowFacts& f) {
                        f.applicationInSight = false, f.userLoop = true, f.formActive = false,
                        f.keyboardInText = false;
                      }),
                 {Action::ShowApplicationWindow},
                 {Rule::TaskbarButtonKept, Rule::UserLoopWaits}},
        RuleCase{"a menu in sight in front holds everything back",
                 with(settled, [](WindowFacts& f) { f.userLoop = true, f.formVisible = false; }),
                 {},
                 {Rule::UserLoopWaits}},
        RuleCase{"a menu left open behind does not",
                 with(settled,
                      [](WindowFacts& f) {
                        f.userLoop = true, f.programInFront = false, f.formMinimised = true;
                      }),
                 {Action::HideForm, Action::MinimiseApplicationQuietly},
                 {Rule::FormMinimisedAlone}},
        RuleCase{"form minimised alone in front",
                 with(settled, [](WindowFacts& f) { f.formMinimised = true; }),
                 {Action::HideForm, Action::MinimiseApplication},
                 {Rule::FormMinimisedAlone}},
        RuleCase{"application minimised with the form in sight",
                 with(settled, [](WindowFacts& f) { f.applicationMinimised = true; }),
                 {Action::HideForm},
                 {Rule::ApplicationMinimised}},
        RuleCase{"application minimised, the form hidden",
                 WindowFacts{.applicationMinimised = true, .minimisedSinceFormShown = true},
                 {},
                 {Rule::ApplicationMinimised}},
        RuleCase{"restored by another program, behind: shown quietly",
                 WindowFacts{.minimisedSinceFormShown = true, .firstSightToCome = false},
                 {Action::ShowFormQuietly, Action::ForgetMinimise},
                 {Rule::FormShownAgain}},
        RuleCase{
            "minimised start restored by the taskbar: shown activated",
            WindowFacts{
                .programInFront = true, .applicationActive = true, .minimisedSinceFormShown = true},
            {Action::ShowFormActivated, Action::ForgetMinimise},
            {Rule::FormShownAgain}},
        RuleCase{"form hidden by another program, the program in front",
                 with(settled, [](WindowFacts& f) { f.formVisible = false; }),
                 {Action::ShowFormActivated},
                 {Rule::FormShownAgain}},
        RuleCase{"form hidden under the box, in front: shown quietly",
                 WindowFacts{.programInFront = true,
                             .boxUp = true,
                             .boxInSight = true,
                             .boxActive = true,
                             .firstSightToCome = false},
                 {Action::ShowFormQuietly},
                 {Rule::FormShownAgain}},
        RuleCase{"form hidden behind: left hidden, the button its way back",
                 WindowFacts{.firstSightToCome = false},
                 {},
                 {}},
        RuleCase{"restored with the form in sight: the minimise forgotten",
                 with(settled, [](WindowFacts& f) { f.minimisedSinceFormShown = true; }),
                 {Action::ForgetMinimise},
                 {Rule::MinimiseForgotten}},
        RuleCase{"box hidden by another program, in front",
                 with(settled,
                      [](WindowFacts& f) {
                        f.boxUp = true, f.formActive = false, f.keyboardInText = false,
                        f.boxActive = true;
                      }),
                 {Action::ShowBox},
                 {Rule::BoxInFront}},
        RuleCase{"box in sight, the form active",
                 with(settled, [](WindowFacts& f) { f.boxUp = true, f.boxInSight = true; }),
                 {Action::ActivateBox},
                 {Rule::BoxInFront}},
        RuleCase{"box behind: left where other programs put it",
                 with(settled, [](WindowFacts& f) { f.programInFront = false, f.boxUp = true; }),
                 {},
                 {}},
        RuleCase{"taskbar click on a program in sight: the hidden window active",
                 with(settled,
                      [](WindowFacts& f) {
                        f.formActive = false, f.keyboardInText = false, f.applicationActive = true;
                      }),
                 {Action::BringFormToFront},
                 {Rule::FormInFront}},
        RuleCase{"form active, the keyboard elsewhere",
                 with(settled, [](WindowFacts& f) { f.keyboardInText = false; }),
                 {Action::BringFormToFront},
                 {Rule::FormInFront}},
        RuleCase{"behind, the hidden window active",
                 with(settled,
                      [](WindowFacts& f) {
                        f.programInFront = false, f.formActive = false, f.keyboardInText = false,
                        f.applicationActive = true;
                      }),
                 {Action::LeaveNoActiveWindow},
                 {Rule::NoActiveWindowBehind}},
        RuleCase{"behind with the box up, the hidden window active: left alone",
                 with(settled,
                      [](WindowFacts& f) {
                        f.programInFront = false, f.boxUp = true, f.formActive = false,
                        f.keyboardInText = false, f.applicationActive = true;
                      }),
                 {},
                 {}},
        RuleCase{"shown by another program before the program did: the notice read",
                 WindowFacts{.formVisible = true},
                 {Action::FireFirstSight},
                 {Rule::FirstSightReadsNotice}},
        RuleCase{"first sight in front: active, then read",
                 WindowFacts{.formVisible = true, .programInFront = true},
                 {Action::BringFormToFront, Action::FireFirstSight},
                 {Rule::FormInFront, Rule::FirstSightReadsNotice}},
        RuleCase{
            "first sight minimised: not yet",
            WindowFacts{.applicationMinimised = true, .formVisible = true, .formMinimised = true},
            {Action::HideForm},
            {Rule::ApplicationMinimised}}),
    [](const testing::TestParamInfo<RuleCase>& info) {
      std::string name = info.param.name;
      std::ranges::replace_if(
          name, [](unsigned char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// Every combination of facts that Windows can present. From each, the actions are applied
// by the model above and the rules run again: as their table promises, they ask for nothing
// more within two runs. No run both shows and hides the form, activates a window of the
// program's behind the user's window, activates the form while the box is up, or leaves the
// program with no taskbar button.
TEST(Rules, SettleFromEveryCombinationOfFacts) {
  constexpr int factCount = 14;
  int tried = 0;
  std::set<Rule> asked;
  for (unsigned bits = 0; bits < (1u << factCount); ++bits) {
    const auto bit = [bits](int n) { return ((bits >> n) & 1u) != 0; };
    const WindowFacts start{bit(0), bit(1), bit(2), bit(3),  bit(4),  bit(5),  bit(6),
                            bit(7), bit(8), bit(9), bit(10), bit(11), bit(12), bit(13)};
    if (!start.possible()) continue;
    ++tried;
    WindowFacts facts = start;
    std::string route = describe(start);
    for (int run = 1;; ++run) {
      const Decision decision = forms::decideWindowActions(facts);
      for (const auto& row : forms::ruleRows) {
        if (decision.rules.has(row.rule)) asked.insert(row.rule);
      }
      if (decision.actions.empty()) break;
      route += "\n  run " + std::to_string(run) + ": " + describe(decision);
      ASSERT_LE(run, 2) << "the rules still ask after two runs, from " << route;
      const auto& a = decision.actions;
      ASSERT_FALSE(a.has(Action::HideForm) &&
                   (a.has(Action::ShowFormActivated) || a.has(Action::ShowFormQuietly)))
          << "shown and hidden at once, from " << route;
      // SW_MINIMIZE activates the next window: behind, it would take the user's activation.
      ASSERT_TRUE(facts.programInFront ||
                  !(a.has(Action::ShowFormActivated) || a.has(Action::ActivateBox) ||
                    a.has(Action::BringFormToFront) || a.has(Action::MinimiseApplication)))
          << "activated behind the user's window, from " << route;
      ASSERT_FALSE(facts.boxUp &&
                   (a.has(Action::ShowFormActivated) || a.has(Action::BringFormToFront)))
          << "the form activated while the box is up, the one window the user may use, from "
          << route;
      facts = apply(facts, decision);
      ASSERT_TRUE(facts.possible())
          << "the model left facts Windows cannot present, from " << route;
      ASSERT_TRUE(facts.applicationInSight) << "no taskbar button left, from " << route;
    }
    // Settled, and the user in no loop of the program's: what the user sees is whole.
    if (facts.programInFront && facts.userLoop) continue;
    EXPECT_FALSE(facts.formInSight() && facts.applicationMinimised)
        << "the form in sight beside the minimised application, from " << route;
    EXPECT_FALSE(facts.formInSight() && facts.firstSightToCome)
        << "the form in sight with its notice never read, from " << route;
    if (facts.programInFront && !facts.applicationMinimised) {
      EXPECT_TRUE(facts.boxUp ? facts.boxInSight && facts.boxActive
                              : facts.formInSight() && facts.formActive && facts.keyboardInText)
          << "in front, and the user's window not ready for the keyboard, from " << route;
    }
  }
  // 2^14 combinations less those with a box's state and no box, two active windows, or the
  // focus outside the active window.
  std::cout << "tried " << tried << " combinations of facts\n";
  EXPECT_EQ(tried, 3584);
  for (const auto& row : forms::ruleRows) {
    if (row.decidedHere)
      EXPECT_TRUE(asked.contains(row.rule)) << row.name << " never asked for anything";
  }
}

TEST(RuleList, NamesAreUniqueAndReadableByTheExplorer) {
  std::set<std::string_view> names;
  for (const auto& row : forms::ruleRows) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " stands twice";
    EXPECT_TRUE(std::ranges::all_of(row.name, [](char c) {
      return (c >= 'a' && c <= 'z') || c == '-';
    })) << row.name;
    EXPECT_EQ(forms::nameOf(row.rule), row.name);
    EXPECT_FALSE(row.when.empty() || row.then.empty()) << row.name;
  }
}

}  // namespace
