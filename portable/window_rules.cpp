#include "portable/window_rules.h"

namespace forms {
namespace {

// One row a rule of window_rules.inc decided here: when it applies, what it asks for, and
// whether the run goes on to the next rules.
enum class Then : std::uint8_t { Continue, EndRun };

struct DecidedRule {
  Rule rule;
  Then then;
  bool (*applies)(const WindowFacts&) noexcept;
  void (*act)(const WindowFacts&, Decision&) noexcept;
};

void ask(Decision& decision, Action action) noexcept { decision.actions.add(action); }

constexpr DecidedRule decidedRules[] = {
    {Rule::TaskbarButtonKept, Then::Continue,
     [](const WindowFacts& f) noexcept { return !f.applicationInSight; },
     [](const WindowFacts&, Decision& d) noexcept { ask(d, Action::ShowApplicationWindow); }},
    {Rule::UserLoopWaits, Then::EndRun,
     [](const WindowFacts& f) noexcept { return f.programInFront && f.userLoop; },
     [](const WindowFacts&, Decision&) noexcept {}},
    // It ends the run with application-minimised's own action taken: the application window
    // is minimised by now.
    {Rule::FormMinimisedAlone, Then::EndRun,
     [](const WindowFacts& f) noexcept {
       return f.formVisible && f.formMinimised && !f.applicationMinimised;
     },
     [](const WindowFacts& f, Decision& d) noexcept {
       ask(d, Action::HideForm);
       ask(d, f.programInFront ? Action::MinimiseApplication : Action::MinimiseApplicationQuietly);
     }},
    {Rule::ApplicationMinimised, Then::EndRun,
     [](const WindowFacts& f) noexcept { return f.applicationMinimised; },
     [](const WindowFacts& f, Decision& d) noexcept {
       if (f.formVisible) ask(d, Action::HideForm);
     }},
    // A show ends the run: the form's activation event may tell an error, whose box changes
    // every fact, and the show's own events bring the next run.
    {Rule::FormShownAgain, Then::EndRun,
     [](const WindowFacts& f) noexcept {
       return !f.formInSight() && (f.minimisedSinceFormShown || f.programInFront);
     },
     [](const WindowFacts& f, Decision& d) noexcept {
       ask(d, f.programInFront && !f.boxUp ? Action::ShowFormActivated : Action::ShowFormQuietly);
       if (f.minimisedSinceFormShown) ask(d, Action::ForgetMinimise);
     }},
    {Rule::MinimiseForgotten, Then::Continue,
     [](const WindowFacts& f) noexcept { return f.formInSight() && f.minimisedSinceFormShown; },
     [](const WindowFacts&, Decision& d) noexcept { ask(d, Action::ForgetMinimise); }},
    {Rule::BoxInFront, Then::Continue,
     [](const WindowFacts& f) noexcept {
       return f.programInFront && f.boxUp && !(f.boxInSight && f.boxActive);
     },
     [](const WindowFacts& f, Decision& d) noexcept {
       if (!f.boxInSight) ask(d, Action::ShowBox);
       if (!f.boxActive) ask(d, Action::ActivateBox);
     }},
    {Rule::FormInFront, Then::Continue,
     [](const WindowFacts& f) noexcept {
       return f.programInFront && !f.boxUp && !(f.formActive && f.keyboardInText);
     },
     [](const WindowFacts&, Decision& d) noexcept { ask(d, Action::BringFormToFront); }},
    {Rule::NoActiveWindowBehind, Then::Continue,
     [](const WindowFacts& f) noexcept {
       return !f.programInFront && !f.boxUp && f.applicationActive;
     },
     [](const WindowFacts&, Decision& d) noexcept { ask(d, Action::LeaveNoActiveWindow); }},
    {Rule::FirstSightReadsNotice, Then::Continue,
     [](const WindowFacts& f) noexcept { return f.formInSight() && f.firstSightToCome; },
     [](const WindowFacts&, Decision& d) noexcept { ask(d, Action::FireFirstSight); }},
};

// The rows above are the list's rules decided here, in the list's order.
constexpr bool inTheListsOrder() {
  std::size_t next = 0;
  for (const RuleRow& row : ruleRows) {
    if (!row.decidedHere) continue;
    if (next == std::size(decidedRules) || decidedRules[next].rule != row.rule) return false;
    ++next;
  }
  return next == std::size(decidedRules);
}
static_assert(inTheListsOrder(), "decidedRules must follow window_rules.inc's WINDOW_RULE lines");

}  // namespace

bool WindowFacts::possible() const noexcept {
  const int active = int{boxActive} + int{formActive} + int{applicationActive};
  return (boxUp || (!boxInSight && !boxActive)) && active <= 1 && (!keyboardInText || formActive);
}

Decision decideWindowActions(const WindowFacts& facts) noexcept {
  Decision decision;
  for (const DecidedRule& row : decidedRules) {
    if (!row.applies(facts)) continue;
    decision.rules.add(row.rule);
    row.act(facts, decision);
    if (row.then == Then::EndRun) break;
  }
  return decision;
}

}  // namespace forms
