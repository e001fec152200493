#!/usr/bin/python3
"""Explores the notice window's states: Hypothesis drives Notice.exe, through the hand
(hand.exe, under Wine), along random sequences of every outside route there is to it, and
after each step checks that the user has the notice, the keyboard and a way back.

    explore.py --build BUILD_DIR --fixed [--examples N] [--routes]
                                         the same sequences every time (after the known
                                         routes, with --routes)
    explore.py --build BUILD_DIR --minutes N                new sequences for N minutes
    explore.py --build BUILD_DIR --replay FILE              one recorded sequence again

A failure prints the shortest sequence found, one step a line, and the command that
replays it. Sequences found failing are kept in Hypothesis's database in the build folder
and tried first the next time.
"""
import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

from hypothesis import HealthCheck, Phase, settings, strategies as st
from hypothesis.database import DirectoryBasedExampleDatabase
from hypothesis.errors import Flaky
from hypothesis.stateful import (RuleBasedStateMachine, initialize, invariant, precondition,
                                 rule, run_state_machine_as_test)

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = ("app", "form", "memo", "notice-other")
# The routes that must not take the foreground from the window the user works in.
NON_ACTIVATING_SHOWS = (4, 7, 8)  # SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE, SW_SHOWNA


def notice_text(version):
    """What the text box shows of the hand's notice of this version (Windows-1252 bytes)."""
    return f"Notice, version {version}\r\nDeuxi\u00e8me ligne\r\n"


class HandError(Exception):
    pass


class Hand:
    """hand.exe under Wine, one command a line in, one JSON line out."""

    def __init__(self, build, program):
        self.log = open(build / "explore" / "hand.log", "w")
        self.process = subprocess.Popen(
            [str(ROOT / "scripts" / "wine-run"), str(build), str(program)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True,
            encoding="utf-8", errors="replace", bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def ask(self, command, timeout=180):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise HandError(f"the hand gave no answer to {command!r} in {timeout} s; "
                                f"its log ends:\n{self.log_tail()}")
            if line is None:
                raise HandError(f"the hand ended on {command!r} (see {self.log.name})")
            if line.startswith("{"):
                answer = json.loads(line)
                if "error" in answer:
                    raise HandError(f"{command!r}: {answer['error']}")
                return answer

    def log_tail(self, lines=10):
        self.log.flush()
        return "\n".join(Path(self.log.name).read_text(errors="replace").splitlines()[-lines:])

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=60)
        except Exception:
            self.process.kill()


HAND = None
RECORD = []  # the steps of the sequence under way, for the replay file
STARTED = time.monotonic()
FIRST_FAILURE = None  # seconds from the start to the first failing step seen, and what
FIRST_FAILURE_SEEN = None  # failed, with its sequence: shown even if it does not come again


def shows_notice(state):
    """Whether the form is in sight: visible and not minimised, whatever its owner is."""
    form = state.get("form")
    return bool(form and form["visible"] and not form["iconic"])


class NoticeWindow(RuleBasedStateMachine):
    """The model: what the user must have after every step."""

    steps = 0  # over every sequence of the run

    def __init__(self):
        super().__init__()
        RECORD.clear()
        self.state = self.last_answer = None
        self.present = False    # whether the notice file is there
        self.shown = None       # the text the program read, once it has read one
        self.read_failed = False
        self.ended = False
        self.desktop_shown = False  # Win+D pressed once: the next press restores
        self.shaken = False  # the user's window shaken once: the next shake restores

    # ---- steps -----------------------------------------------------------------------
    def perform(self, command):
        """One step, by its hand command, as recorded: the rules and replays come here."""
        global FIRST_FAILURE, FIRST_FAILURE_SEEN
        try:
            return self._perform(command)
        except AssertionError as failure:
            if FIRST_FAILURE is None:
                FIRST_FAILURE = time.monotonic() - STARTED
                FIRST_FAILURE_SEEN = f"{failure}\n  seen last: {self.last_answer}\n" + "\n".join(
                    f"  {line}" for line in RECORD)
            raise

    def _perform(self, command):
        RECORD.append(command)
        words = command.split()
        if command == "wayback":
            return self.way_back()
        if words[0] == "start":
            self.present = words[2] != "missing"
        elif command == "rewrite":
            self.present = True
        elif command == "delete":
            self.present = False
        before = self.state
        after = self.ask(command)
        if command == "click":
            # The hand says what the click hits; whether it reaches the text is the model's.
            ends = (after["hit"] == "memo" and before["box"] is None and before["form"]["enabled"])
        else:
            ends = command in ("endsession", "syscommand app close", "syscommand form close") or (
                command == "altf4" and before["box"] is None)
        activating = not (words[0] == "show" and int(words[2]) in NON_ACTIVATING_SHOWS)
        return self.judge(command, before, after, ends, activating)

    def judge(self, command, before, after, ends, activating):
        """Checks one step's outcome and makes it the state the next step starts from."""
        self.check_ending(command, after, ends)
        if not self.ended:
            self.check(command, before, after, activating)
        self.state = after
        return after

    def ask(self, command):
        NoticeWindow.steps += 1
        after = self.last_answer = HAND.ask(command)
        if after.get("stuck"):
            raise AssertionError(f"the program did not take another program's {after['stuck']} "
                                 f"within 10 s: it has stopped answering: {after}")
        if after.get("unsettled"):
            raise AssertionError(f"the program did not settle within 10 s: {after}")
        return after

    def check_ending(self, command, after, ends):
        if not after["running"]:
            if after["exit"] is None:
                raise AssertionError("the program is gone and left no exit code")
            assert after["exit"] == 0, f"the program ended with exit code {after['exit']}"
            assert ends, f"{command!r} ended the program, and nothing that ends it reached it"
            self.ended = True
        elif ends:
            final = HAND.ask("waitexit 5000")
            assert not final["running"], f"{command!r} reached the program; it still runs 5 s on"
            assert final["exit"] == 0, f"the program ended with exit code {final['exit']}"
            self.ended = True

    def check(self, command, before, after, activating):
        text, box = after["text"], after["box"]
        form, app = after["form"], after["app"]
        if box is not None:
            self.read_failed = True
        # The notice is read once: its first text stays, whatever the file says later.
        if text:
            if self.shown is None:
                assert not self.read_failed, f"a failed read left text behind: {text!r}"
                assert self.present, f"the text box shows {text!r}, and there is no notice"
                expected = notice_text(after["version"])
                assert text == expected, f"the text box shows {text!r}, the notice is {expected!r}"
                self.shown = text
            else:
                assert text == self.shown, f"the text changed from {self.shown!r} to {text!r}"
        # A window in sight shows the notice whole, or what was read before the error.
        if shows_notice(after):
            if self.read_failed:
                assert text == "", f"the text box shows {text!r} after a failed read"
            else:
                assert text, "the window is in sight and its text box is empty"
        # While the error box is up the form is disabled; after it the form is usable again.
        if box is not None and form:
            assert not form["enabled"], "the form can be used while the error box is up"
        if before and before["box"] is not None and box is None and form:
            assert form["enabled"], "the form stays disabled after the error box"
        # With the program in front: the form, active, with the keyboard in its text.
        if box is None and app and not app["iconic"] and after["foreground"] in PROGRAM:
            assert form and form["visible"] and not form["iconic"] and form["enabled"], (
                f"the program is in front ({after['foreground']}) and its form is {form}")
            assert after["active"] == "form" and after["focus"] == "memo", (
                f"the program is in front; the active window is {after['active']} and the "
                f"keyboard is in {after['focus']}")
        # A route that does not activate leaves the user's window in front.
        if not activating and before and before["foreground"] == "user":
            new_box = box is not None and before["box"] is None
            assert after["foreground"] == "user" or new_box, (
                f"a route that does not activate took the foreground to {after['foreground']}")
            # Nor does the program bring its form into sight over that window on its own,
            # where the user's next click would end it. Only shows of the application window:
            # another program's show of the form itself may raise it (SW_SHOWNA puts a window
            # on top). Only where the form is in sight after the step: a show of the hidden
            # application window moves the hidden form up with it, out of sight. Only where
            # the other program's call itself left the form beneath: inside that call Wine
            # moves the owned form above the application window it shows, even where the call
            # was to leave the Z order alone. A new error box disables the form.
            if (command.startswith("show app") and before.get("userOverForm") and not new_box
                    and after.get("userOverFormAtCall")
                    and form and form["visible"] and not form["iconic"]):
                assert after["userOverForm"], (
                    "a route that does not activate brought the form over the user's window")

    def way_back(self):
        """One taskbar click brings the form back in front with the keyboard; if the program
        was in front already, the click minimises it and a second one brings it back."""
        after = self.click_taskbar()
        if self.ended:
            return
        if after["did"] == "minimize":
            assert after["app"]["iconic"], "the taskbar click did not minimise the program"
            after = self.click_taskbar()
        if after["box"] is not None:
            assert after["foreground"] == "box", "the taskbar click does not bring the box back"
            return
        form = after["form"]
        assert form and form["visible"] and not form["iconic"], (
            f"one taskbar click does not bring the form back: {form}")
        assert after["foreground"] in ("form", "memo"), (
            f"one taskbar click leaves {after['foreground']} in front")
        assert after["active"] == "form" and after["focus"] == "memo", (
            f"after the taskbar click the active window is {after['active']} and the keyboard "
            f"is in {after['focus']}")

    def click_taskbar(self):
        return self.judge("taskbar", self.state, self.ask("taskbar"), ends=False, activating=True)

    # ---- rules -----------------------------------------------------------------------
    # Started minimised (7) and maximised (3) are the modes the program honours: drawn more
    # often (7, whose restores have the most routes, in a third of the starts), like the
    # routes that do not activate, where most faults were found.
    @initialize(mode=st.sampled_from([-1] + list(range(12)) + [7] * 6 + [3, 3]),
                notice=st.sampled_from(["present", "missing", "held"]), front=st.booleans(),
                at_once=st.sampled_from([None, None] + [f"show {window} {command}"
                                                        for window in ("form", "app")
                                                        for command in NON_ACTIVATING_SHOWS]))
    def start(self, mode, notice, front, at_once):
        # Some programs act on each new window as it appears (window managers, launchers):
        # the window's states before its first sight come only at the start, drawn here.
        self.perform(f"start {mode} {notice} {int(front)}")
        if at_once:
            self.perform(at_once)

    def running(self):
        return not self.ended

    @precondition(running)
    @rule(window=st.sampled_from(["app", "form"]), command=st.sampled_from(range(12)))
    def show_window(self, window, command):
        self.perform(f"show {window} {command}")

    # Hiding, which the program never does to a form in sight on its own, is a rule of its
    # own: Hypothesis leaves a random part of the rules out of each sequence, and hiding
    # drawn among the ShowWindow modes met the states that follow it too rarely.
    @precondition(running)
    @rule(window=st.sampled_from(["app", "form"]))
    def hide_window(self, window):
        self.perform(f"show {window} 0")

    @precondition(running)
    @rule(window=st.sampled_from(["app", "form"]),
          command=st.sampled_from(NON_ACTIVATING_SHOWS))
    def show_window_without_activation(self, window, command):
        self.perform(f"show {window} {command}")

    @precondition(running)
    @rule(window=st.sampled_from(["app", "form", "popup"]))
    def set_foreground(self, window):
        self.perform(f"foreground {window}")

    @precondition(running)
    @rule(window=st.sampled_from(["app", "form"]),
          command=st.sampled_from(["minimize", "restore", "maximize"]))
    def system_command(self, window, command):
        self.perform(f"syscommand {window} {command}")


    @precondition(running)
    @rule(verb=st.sampled_from(["taskbar", "alttab", "user", "rewrite", "delete"]))
    def shell_user_or_file(self, verb):
        self.perform(verb)

    @precondition(running)
    @rule()
    def win_m(self):
        self.perform("show app 6")  # every window with a button minimised, as SW_MINIMIZE does

    @precondition(lambda self: self.running() and (self.state["app"] or {}).get("iconic"))
    @rule()
    def win_shift_m(self):
        self.perform("show app 4")

    @precondition(running)
    @rule()
    def win_d(self):
        self.desktop_shown = not self.desktop_shown
        self.perform("show app 7" if self.desktop_shown else "show app 4")

    # Shaking the user's window (Aero Shake) minimises every other window with a taskbar
    # button, and shaking it again restores them; neither activates them: the user's window,
    # taken by its caption, keeps the foreground.
    @precondition(running)
    @rule()
    def aero_shake(self):
        self.shaken = not self.shaken
        self.perform("user")
        self.perform("show app 7" if self.shaken else "show app 4")

    # A real click on the program's button on the taskbar of Wine's desktop: Wine's shell,
    # beside the shell as Windows documents it (the taskbar rule).
    @precondition(running)
    @rule()
    def wine_taskbar_button(self):
        self.perform("barclick")

    @precondition(lambda self: self.running() and self.state["form"] is not None)
    @rule(verb=st.sampled_from(["pressout", "rightclick", "keys"]))
    def hand_in_the_text(self, verb):
        self.perform(verb)

    # The ways to end the program, one rule for all: each sequence that ends is over, and
    # one rule among the others keeps sequences long enough to reach deep states.
    @precondition(running)
    @rule(way=st.sampled_from(["click", "altf4", "endsession", "syscommand app close",
                               "syscommand form close"]))
    def an_ending(self, way):
        if way == "click" and self.state["form"] is None:
            return
        if way == "altf4" and self.state["foreground"] not in PROGRAM + ("box",):
            return
        if way.endswith("close") and self.state["box"] is not None:
            return
        self.perform(way)

    @precondition(lambda self: self.running() and self.state["box"] is not None)
    @rule(verb=st.sampled_from(["enter", "okclick"]))
    def answer_the_box(self, verb):
        if verb == "enter" and self.state["foreground"] != "box":
            return
        self.perform(verb)


    @precondition(running)
    @rule()
    def check_the_way_back(self):
        self.perform("wayback")

    @precondition(lambda self: self.ended)
    @rule()
    def look(self):
        # The one step left once the program has ended, so that the sequence can run its
        # course.
        pass

    def teardown(self):
        try:
            if self.state is not None and not self.ended:
                self.perform("wayback")
        finally:
            HAND.ask("finish")


def replay(path, quiet=False):
    """Runs a recorded sequence through the same model and checks; # starts a comment."""
    machine = NoticeWindow()
    try:
        for line in Path(path).read_text().splitlines():
            command = line.split("#")[0].strip()
            if command:
                if not quiet:
                    print(f"  {command}", flush=True)
                machine.perform(command)
    finally:
        HAND.ask("finish")


def replay_known_routes():
    """The routes found failing once, each mended since: replayed on every fixed run."""
    routes = sorted((Path(__file__).parent / "routes").glob("*.txt"))
    for route in routes:
        try:
            replay(route, quiet=True)
        except AssertionError:
            print(f"The known route {route.name} fails again:")
            print(route.read_text())
            raise
    return len(routes)


def main():
    global HAND
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--fixed", action="store_true")
    parser.add_argument("--routes", action="store_true",
                        help="with --fixed: replay every known route first")
    parser.add_argument("--examples", type=int, default=8)
    parser.add_argument("--steps", type=int, default=10)
    parser.add_argument("--minutes", type=float)
    parser.add_argument("--replay")
    args = parser.parse_args()
    build = args.build.resolve()
    (build / "explore").mkdir(exist_ok=True)
    HAND = Hand(build, build / "tests" / "explore" / "hand.exe")
    failure_file = build / "explore" / "last-failure.txt"
    try:
        if args.replay:
            replay(args.replay)
            print("The sequence passed.")
            return 0
        common = dict(deadline=None, stateful_step_count=args.steps,
                      suppress_health_check=list(HealthCheck), report_multiple_bugs=False)
        if args.fixed:
            batches = [settings(max_examples=args.examples, derandomize=True, database=None,
                                **common)]
        else:
            database = DirectoryBasedExampleDatabase(str(build / "explore" / "database"))
            batches = None
        started = time.monotonic()
        sequences = 0

        def counted():
            nonlocal sequences
            sequences += 1
            return NoticeWindow()

        def run(chosen):
            try:
                run_state_machine_as_test(counted, settings=chosen)
            except HandError:
                raise
            except BaseException as error:
                if isinstance(error, Flaky) and FIRST_FAILURE is None:
                    # Run again, a sequence took another course (the program's answers decide
                    # which rules may come next), and no check had failed: the explorer's
                    # own uncertainty, not the program's fault. A new run begins.
                    print("A sequence took another course when run again, with no check "
                          "failed: the run ended there.", flush=True)
                    return
                failure_file.write_text("\n".join(RECORD) + "\n")
                print("\nThe shortest failing sequence, one step a line:")
                print("\n".join(f"  {line}" for line in RECORD))
                print(f"The first failure seen:\n{FIRST_FAILURE_SEEN}")
                print(f"First found after {FIRST_FAILURE or 0:.0f} s, shrunk by "
                      f"{time.monotonic() - STARTED:.0f} s.")
                print(f"Replay it with: scripts/explore --replay {failure_file}"
                      f"{' --x86' if 'x86' in build.name else ''}")
                raise

        if batches:
            if args.routes:
                print(f"Replayed {replay_known_routes()} known routes: no failure.", flush=True)
            run(batches[0])
        else:
            # Runs of about a hundred sequences. Each run begins with Hypothesis's simplest
            # sequences, a start and nothing after it, and while it counts its first tenth
            # of valid sequences it tries each new start with no step first: cheap where a
            # test takes microseconds, a program start each here. Shorter runs spent half
            # their sequences on that. The last runs are cut to the time left, at the pace
            # measured so far: per sequence asked for, as Hypothesis runs more sequences
            # than it is asked for (those it throws away, those it runs again).
            pace = 5.0  # seconds per sequence asked for, until measured
            asked = 0
            while (left := args.minutes * 60 - (time.monotonic() - started)) >= 5 * pace:
                size = max(10, min(100, int(left / pace)))
                run(settings(max_examples=size, database=database, **common))
                asked += size
                pace = (time.monotonic() - started) / asked
        print(f"Explored {sequences} sequences, {NoticeWindow.steps} steps, in "
              f"{time.monotonic() - started:.0f} s ({build.name}): no failure.")
        return 0
    finally:
        HAND.close()


if __name__ == "__main__":
    sys.exit(main())
