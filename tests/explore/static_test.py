#!/usr/bin/python3
"""The explorer's checks against the program's list of window rules, and its allowances for
Wine against the table of Wine's differences: read natively, with no Wine and no program.

A rule of portable/window_rules.inc with no check carrying its name (and not said unseen,
with its reason), a check that carries a name the list does not hold, an allowance for Wine
that names no row of docs/wine-differences.md, or a row whose "Allowed at" names a file of
the explorer that does not cite it: each fails here.
"""
import re
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import explore  # noqa: E402

HAND = HERE / "hand.cpp"
# How hand.cpp cites a row of Wine's differences in a comment.
HAND_CITATION = re.compile(r"wine-differences: ([a-z0-9-]+)")


def allowed_at(row):
    """The "Allowed at" text of a row of docs/wine-differences.md."""
    text = explore.WINE_DIFFERENCES.read_text()
    section = text.split(f"\n### {row}\n", 1)[1].split("\n### ", 1)[0].split("\n## ", 1)[0]
    return section.split("**Allowed at**", 1)[1] if "**Allowed at**" in section else ""


class RulesAndChecks(unittest.TestCase):
    def setUp(self):
        self.rules = explore.window_rules()
        self.checked = {check.rule for check in explore.CHECKS}

    def test_the_list_is_read(self):
        self.assertGreaterEqual(len(self.rules), 10, "window_rules.inc gave too few names")
        self.assertEqual(len(self.rules), len(set(self.rules)), "a rule's name stands twice")

    def test_every_rule_has_a_check(self):
        unchecked = [rule for rule in self.rules
                     if rule not in self.checked and rule not in explore.UNSEEN_RULES]
        self.assertEqual(unchecked, [], "rules with no explorer check carrying their name")

    def test_every_check_holds_a_rule_of_the_list(self):
        self.assertEqual(sorted(self.checked - set(self.rules)), [],
                         "explorer checks that carry a name the list does not hold")

    def test_unseen_rules_are_rules_with_a_reason_and_no_check(self):
        for rule, reason in explore.UNSEEN_RULES.items():
            self.assertIn(rule, self.rules)
            self.assertNotIn(rule, self.checked, "said unseen, and checked")
            self.assertTrue(reason.strip())

    def test_every_check_has_a_known_stage(self):
        for check in explore.CHECKS:
            self.assertIn(check.stage, ("step", "running", "answer", "sequence", "way back"),
                          check.__name__)


class WineRows(unittest.TestCase):
    def setUp(self):
        self.rows = explore.wine_differences()

    def test_the_table_is_read(self):
        self.assertGreaterEqual(len(self.rows), 10, "wine-differences.md gave too few rows")

    def test_every_allowance_names_a_row(self):
        self.assertEqual([row for row in explore.ALLOWANCES if row not in self.rows], [],
                         "allowances of explore.py that name no row of the table")

    def test_every_checks_rows_are_allowances(self):
        for check in explore.CHECKS:
            for row in check.wine:
                self.assertIn(row, explore.ALLOWANCES, f"{check.__name__} names {row}")

    def test_every_allowance_is_a_checks(self):
        named = {row for check in explore.CHECKS for row in check.wine}
        self.assertEqual([row for row in explore.ALLOWANCES if row not in named], [],
                         "allowances that no check declares beside it")

    def test_the_table_and_explore_py_name_each_other(self):
        for row in self.rows:
            if "explore.py" in allowed_at(row):
                self.assertIn(row, explore.ALLOWANCES,
                              f"the row {row} is allowed at explore.py, which does not name it")
        for row in explore.ALLOWANCES:
            self.assertIn("explore.py", allowed_at(row),
                          f"explore.py allows for {row}, whose row does not say so")

    def test_the_table_and_hand_cpp_name_each_other(self):
        cited = set(HAND_CITATION.findall(HAND.read_text()))
        self.assertEqual(sorted(cited - set(self.rows)), [],
                         "hand.cpp cites rows the table does not hold")
        for row in self.rows:
            if "hand.cpp" in allowed_at(row):
                self.assertIn(row, cited, f"the row {row} is allowed at hand.cpp, which does not "
                                          f"cite it")


if __name__ == "__main__":
    unittest.main()
