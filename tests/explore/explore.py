#!/usr/bin/python3
"""Explores the notice window's states: Hypothesis drives Notice.exe, through the hand
(hand.exe, under Wine), along random sequences of every outside route there is to it, and
after each step checks that the user has the notice, the keyboard and a way back.

    explore.py --build BUILD_DIR --fixed [--examples N] [--routes]
                                         the same sequences every time (after the known
                                         routes, with --routes)
    explore.py --build BUILD_DIR --routes   the known routes alone
    explore.py --build BUILD_DIR --minutes N                new sequences for N minutes
    explore.py --build BUILD_DIR --replay FILE              one recorded sequence again

A failure prints the shortest sequence found, one step a line, and the command that
replays it. Sequences found failing are kept in Hypothesis's database in the build folder
and tried first the next time.
"""
import argparse
import functools
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from slow_pipe import SlowPipe  # noqa: E402

from hypothesis import HealthCheck, Phase, settings, strategies as st
from hypothesis.database import DirectoryBasedExampleDatabase
from hypothesis.errors import Flaky
from hypothesis.stateful import RuleBasedStateMachine, initialize, rule, run_state_machine_as_test

ROOT = Path(__file__).resolve().parents[2]
PROGRAM = ("app", "form", "memo", "notice-other")


def notice_text(version):
    """What the text box shows of the hand's notice of this version (Windows-1252 bytes)."""
    return f"Notice, version {version}\r\nDeuxi\u00e8me ligne\r\n"


# The large notice the hand writes: 262144 lines of 30 characters and a CR LF, 8 MiB. Its
# text is not read whole across processes: the hand reports its length, its line count, and
# its first and last lines (the last is the empty one after the final line end).
LARGE_LINES = 262144
# How long the large notice may take to arrive in the text box after the form's first
# sight, in seconds (times the slowness): its one WM_SETTEXT lays out 8 MiB.
LARGE_TEXT_WAIT = 60


def large_line(number, version):
    start = f"Ligne {number:07d}, version {version}"
    return start + "." * (30 - len(start))


def large_notice_summary(version):
    """What the hand reports of the large notice of this version, whole in the text box."""
    return (f"[{LARGE_LINES * 32} characters, {LARGE_LINES + 1} lines, first: "
            f"{large_line(1, version)}, last: {large_line(LARGE_LINES, version)} / ]")


def primary_screen():
    """The primary screen's size: the virtual desktop that scripts/wine-run gives the Wine it
    starts, NOTICE_DESKTOP's or its own 1024x768."""
    width, height = os.environ.get("NOTICE_DESKTOP", "1024x768").split("x")
    return int(width), int(height)


def designed_form():
    """The form's outer size as its definition gives it (resources/form1.def.in): the
    form's own Width and Height, before its first control."""
    size = {}
    for line in (ROOT / "resources" / "form1.def.in").read_text().splitlines():
        words = line.split()
        if words[:1] == ["object"] and size:
            break  # the first control's own bounds
        if len(words) == 3 and words[0] in ("Width", "Height") and words[1] == "=":
            size[words[0]] = int(words[2])
    return size["Width"], size["Height"]


def centred_frame():
    """Where the form must stand at its first sight: centred on the whole primary screen
    (the taskbar not taken off), its origin never negative, at its designed size."""
    (screen_width, screen_height), (width, height) = primary_screen(), designed_form()
    left, top = max(0, (screen_width - width) // 2), max(0, (screen_height - height) // 2)
    return [left, top, left + width, top + height]


# The error box's text for each notice the explorer made unreadable: what the program must
# tell the user, in French, with its full stop.
ERROR_TEXT = {"missing": "Fichier introuvable.", "held": "Erreur E/S 32."}
# After the slow notice's pipe is whole, or the program has let it go, its text is waited
# for this long (times the slowness) before it is checked as any notice's.
SLOW_TEXT_WAIT = 10


class HandError(BaseException):
    """The hand, not the program, failed: no answer, an end, an error of its own. Not an
    Exception, so that Hypothesis does not take it for the program's failure and run the
    sequence again (a hand that answers the second time made the run "flaky", which passed
    for no failure): the run stops at once with the steps so far."""


# The build's Wine that this run drives (scripts/wine-run): the build's tests may run two
# explorers at once, each in a Wine of its own, and each keeps its own files.
LANE = f".{os.environ['NOTICE_WINE_LANE']}" if os.environ.get("NOTICE_WINE_LANE") else ""


def private_copies(build):
    """The hand and the program this run drives, copied into a folder of the run's own: a
    build made while it runs (the tests', another command's) relinks them in place, and the
    running hand would go on in an image changed under it. The program is the build's, or
    the one NOTICE_EXE names, and is named to the hand by NOTICE_EXE. Returns the folder."""
    folder = Path(tempfile.mkdtemp(prefix=f"programs{LANE}-", dir=build / "explore"))
    shutil.copy2(build / "tests" / "explore" / "hand.exe", folder / "hand.exe")
    program = Path(os.environ.get("NOTICE_EXE") or build / "app" / "Notice.exe")
    shutil.copy2(program, folder / "Notice.exe")
    os.environ["NOTICE_EXE"] = str(folder / "Notice.exe")
    return folder


def wine_facts(build, program):
    """What this Wine does unlike Windows, told by the hand in a Wine of its own that ends
    with it, before the sequences' Wine starts."""
    run = subprocess.run([str(ROOT / "scripts" / "wine-run"), str(build), str(program), "--wine"],
                         capture_output=True, text=True, encoding="utf-8", errors="replace",
                         timeout=180)
    answers = [line for line in run.stdout.splitlines() if line.startswith("{")]
    if run.returncode != 0 or not answers:
        raise HandError(f"the hand could not tell what this Wine does (exit code "
                        f"{run.returncode}): {run.stdout[-500:]}{run.stderr[-500:]}")
    return json.loads(answers[-1])


class Hand:
    """hand.exe under Wine, one command a line in, one JSON line out."""

    def __init__(self, build, program):
        self.log = open(build / "explore" / f"hand{LANE}.log", "w")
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


class SlowNotice(SlowPipe):
    """The notice of the first version as a pipe fed a piece every two seconds, whole about
    8 s after the program first reads it."""

    PIECES = 5
    PAUSE = 2.0

    def __init__(self, folder):
        data = notice_text(1).encode("cp1252")
        size = -(-len(data) // self.PIECES)
        super().__init__(Path(folder) / "contenu.txt",
                         [data[start:start + size] for start in range(0, len(data), size)],
                         self.PAUSE)


FEEDER = None  # the slow notice of the program under way, if it has one


def stop_feeding():
    global FEEDER
    if FEEDER:
        FEEDER.stop()
        FEEDER = None


def finish_hand():
    """Ends the program and its folder, the slow notice's feeder first."""
    stop_feeding()
    HAND.ask("finish")


def slowness():
    """Under qemu's emulation the 32-bit program runs several times slower."""
    return max(1, int(os.environ.get("NOTICE_EXPLORE_SLOWNESS", "1")))


HAND = None
# What this Wine does unlike Windows, as the hand finds it before the first start.
WINE = {}
RECORD = []  # the steps of the sequence under way, for the replay file
COURSES = []  # the steps of every earlier sequence of the Hypothesis run under way


def diverged_course(second):
    """The earlier course of a sequence that Hypothesis ran again and found taking another
    course: among the run's earlier sequences, the one that shares the longest beginning
    with the second course and then parts from it (the latest of equals)."""
    def shared(course):
        count = 0
        for mine, theirs in zip(course, second):
            if mine != theirs:
                break
            count += 1
        return count
    candidates = [course for course in COURSES if course != second]
    return max(reversed(candidates), key=shared, default=None)
STARTED = time.monotonic()
FIRST_FAILURE = None  # seconds from the start to the first failing step seen, and what
FIRST_FAILURE_SEEN = None  # failed, with its sequence: shown even if it does not come again


# ---- the window rules, and Wine's rows ------------------------------------------------
# Each check of the model holds one window rule of the program's one list, by its name, and
# each allowance it makes for Wine names its row of docs/wine-differences.md: a reader goes
# from the rule or the row to the check and back (tests/explore/static_test.py holds both
# ends together).
RULES_FILE = ROOT / "portable" / "window_rules.inc"
WINE_DIFFERENCES = ROOT / "docs" / "wine-differences.md"


def window_rules():
    """The names of the window rules, in the order of portable/window_rules.inc: the second
    argument of each WINDOW_RULE and WINDOW_RULE_ELSEWHERE line."""
    return re.findall(r'^\s*WINDOW_RULE(?:_ELSEWHERE)?\(\s*\w+\s*,\s*"([^"]+)"',
                      RULES_FILE.read_text(), re.M)


def wine_differences():
    """The names of the rows of docs/wine-differences.md, its `### row-name` headings."""
    return re.findall(r"^### ([a-z0-9-]+)\s*$", WINE_DIFFERENCES.read_text(), re.M)


CHECKS = []  # every check of the model, each a function that carries its rule's name


def holds(rule, *, wine=(), stage="step"):
    """Declares a check of the model: the rule of portable/window_rules.inc it holds, and the
    rows of Wine's differences its exemptions allow. Its stage says when it runs: "step"
    after every step, the program ended or not; "running" after a step that left it running
    (both from NoticeWindow.judge, in the order declared); "answer" after every answer of
    the hand; "sequence" at a sequence's end; "way back" at each check of the way back."""
    def declare(check):
        check.rule, check.wine, check.stage = rule, tuple(wine), stage
        CHECKS.append(check)
        return check
    return declare


# The window rules that no program outside Notice.exe can see, by name, with the reason: the
# explorer checks no other program's view of them; the tests named hold them instead.
UNSEEN_RULES = {
    "minimise-forgotten": (
        "a memory inside the program (the form owes a restore nothing more): no window "
        "changes as it is forgotten; tests/unit/window_rules_test.cpp holds it over every "
        "combination of the facts"),
    "button-menu-trimmed": (
        "the application window's system menu is its own process's: another program's "
        "GetSystemMenu does not read it; tests/wine/application_window_test.cpp "
        "(ApplicationWindow.ItsSystemMenuOffersNoMaximizeSizeOrMove) reads it from inside"),
}

ALLOWANCES = []  # every row of Wine's differences that the model allows for


def wine_row(name):
    """Names a row of docs/wine-differences.md that the model allows for."""
    ALLOWANCES.append(name)
    return name


# Wine's shell shows no taskbar button for a window shown minimised, at its start or again
# after it was hidden, until it has stood restored: NoticeWindow.stood_restored.
WINE_NO_BUTTON_UNTIL_RESTORED = wine_row("shell-no-button-until-restored")
# Wine's desktop keeps its taskbar in the Z order of the other windows.
WINE_TASKBAR_IN_Z_ORDER = wine_row("taskbar-in-window-z-order")
# Wine 10's work area takes in its taskbar.
WINE_TASKBAR_IN_WORK_AREA = wine_row("taskbar-inside-work-area")
# Wine 10 ends a keyboard move at the first message its loop dispatches: WINE's
# keyboardMoveOutlastsAMessage, which "hand --wine" tells.
WINE_KEYBOARD_MOVE_ENDS_AT_FIRST_MESSAGE = wine_row("keyboard-move-ends-at-first-message")
# A deactivation taken late leaves no window in front: wine_late_deactivation.
WINE_LATE_DEACTIVATION = wine_row("late-deactivation-leaves-no-window-in-front")
# Inside another program's show of the application window the owned form comes up: the
# hand's userOverFormAtCall.
WINE_SHOW_RAISES_OWNED_WINDOW = wine_row("show-raises-owned-window-inside-the-call")
# Wine 8 leaves the error box in sight over the minimised program.
WINE_OWNED_WINDOWS_IN_SIGHT_WHILE_MINIMISED = wine_row(
    "owned-window-in-sight-while-owner-minimised")
# Wine 8 runs a keyboard move posted into an open menu inside the menu's loop, unreported:
# NoticeWindow.move_in_a_menu.
WINE_POSTED_MOVE_RUNS_INSIDE_MENU = wine_row("posted-move-runs-inside-menu")
# Wine 8 may keep a keyboard move's loop following the pointer after a click ended it, with
# the thread's move flag cleared: NoticeWindow.loop_outlived_a_click.
WINE_KEYBOARD_LOOP_OUTLIVES_A_CLICK = wine_row("keyboard-loop-outlives-a-click")
# Wine 10 never answers a cross-process WM_GETTEXT of a million characters: the hand reports
# the large notice's text by its summary (large_notice_summary).
WINE_LARGE_TEXT_UNREAD = wine_row("cross-process-gettext-unanswered")

WINE_ALLOWED = {}  # row -> how many steps it allowed


def allowed_by(row):
    """Counts a step that a row of Wine's differences allowed, and allows it."""
    if row not in ALLOWANCES:
        raise AssertionError(f"the model allows for {row!r}, which names no row it declares")
    WINE_ALLOWED[row] = WINE_ALLOWED.get(row, 0) + 1
    return True


def wine_late_deactivation(command, after):
    """Whether the foreground went to no window the way Wine alone takes it there
    (WINE_LATE_DEACTIVATION).

    The user's window took the foreground from the program while the program's thread was
    busy; the program then activated its new error box, and took the foreground for it,
    before it took its messages. Among them Wine had posted it the deactivation that went
    with the user's switch: taken late, it leaves the program's thread with the foreground
    and no active window, and no window in front. On Windows a successful SetForegroundWindow
    leaves its window in front, and nothing of the program's would take it away (a program of
    two threads of our own shows Wine doing the same, with no program of ours: A in front, B
    takes the foreground, A takes it back for a new window before it takes any message, and
    once A takes its messages no window is in front). The hand tells who was in front, change
    by change, through the user's step (foregroundTrail: foreground/the program's active
    window/the user's thread's active window): the box was the program's active window, and
    at the end neither it nor any window is.
    """
    if command != "user" or not after.get("userTook") or after["foreground"] != "none":
        return False
    seen = [change.split("/") for change in after.get("foregroundTrail", "").split(" > ")]
    return (len(seen) >= 2 and seen[-1][:2] == ["none", "none"]
            and any(change[1] == "box" for change in seen[:-1])
            and allowed_by(WINE_LATE_DEACTIVATION))


def right_click_on_the_box_in_sight_while_minimised(command, before, after):
    """Whether the right click landed on the error box that Wine left in sight over the
    minimised program (WINE_OWNED_WINDOWS_IN_SIGHT_WHILE_MINIMISED), which its Escape then
    closed. Windows hides an owned window when its owner is minimised ("Window Features",
    Owned Windows); a one-window program of the tests' own shows Wine 8 leaving its message
    box in sight (tests/wine/probes/owned_window_minimised.cpp)."""
    return (command == "rightclick" and before["app"]["iconic"] and not before.get("boxHidden")
            and after.get("hit") == "box"
            and allowed_by(WINE_OWNED_WINDOWS_IN_SIGHT_WHILE_MINIMISED))


# ---- the kinds of steps ---------------------------------------------------------------
class StepKind:
    """One kind of step, declared once with what it touches.

    pattern: the step's words, each a word, alternatives "a|b" or "*" for any; kind: the
    kind as the coverage counts it, "{n}" its n-th word; activates: it may bring the program
    to the front (the user's and the shell's steps, other programs' calls that activate;
    hiding a window may hand the activation on); moves: it moves or sizes the form on
    purpose, the only steps after which it may stand elsewhere or at another size; state: it
    asks for the form's state, maximised or normal; minimises_form: another program
    minimises the form on its own; keeps_loop: another program's step that the rules answer
    with the taskbar button alone or not at all, which leaves the user's menu or move open;
    opens: the user's loop it opens ("menu", "move", "size"); ends: it reaches an ending (a
    function of the answers before and after it where that depends on what it reached);
    required: the known routes must run it (KINDS)."""

    def __init__(self, pattern, kind="{0}", *, activates=True, moves=False, state=False,
                 minimises_form=False, keeps_loop=False, opens=None, ends=False, required=True):
        self.words = [word.split("|") for word in pattern.split()]
        self.kind, self.activates, self.moves, self.state = kind, activates, moves, state
        self.minimises_form, self.keeps_loop, self.opens = minimises_form, keeps_loop, opens
        self.ends, self.required = ends, required

    def matches(self, words):
        return len(words) == len(self.words) and all(
            "*" in choices or word in choices for word, choices in zip(words, self.words))

    def kinds(self):
        """Every kind this row counts steps under."""
        names = set()

        def expand(words, at):
            if at == len(self.words):
                names.add(self.kind.format(*words))
                return
            for choice in self.words[at]:
                expand(words + [choice], at + 1)
        expand([], 0)
        return names


def click_reaches_the_text(before, after):
    """The hand says what the click hits; whether it reaches the text is the model's. Inside
    a move or size the click ends the loop where the pointer is, as on Windows, and reaches
    no window."""
    return (after["hit"] == "memo" and before["box"] is None and before["form"]["enabled"]
            and not before.get("inMoveSize"))


# The routes that must not take the foreground from the window the user works in.
NON_ACTIVATING_SHOWS = (4, 7, 8)  # SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE, SW_SHOWNA
# Every step there is, the first row that matches a step its kind. ShowWindow's normal,
# no-activation and restore modes restore a maximised window, and its default mode follows
# the caller's start: they ask for the form's state. Another program's ShowWindow 2, 6, 7
# or 11 minimises the form on its own. Its hiding of the application window, the form
# minimised alone without activation, a thumbnail request, the notice rewritten or deleted
# are answered by the rules with the taskbar button alone, by waiting for the loop's end, or
# not at all: the user's loop stays open through them.
STEP_KINDS = [
    StepKind("start * present|missing|held|slow|large 0|1", "start {2}"),
    StepKind("show app 0", "hide app", keeps_loop=True),
    StepKind("pos app hide", "hide app", keeps_loop=True),
    StepKind("show form 0", "hide form"),
    StepKind("pos form hide", "hide form"),
    StepKind("show form 7", "show form", activates=False, minimises_form=True, keeps_loop=True),
    StepKind("show form 2|6|11", "show form", minimises_form=True),
    StepKind("show form 4", "show form", activates=False, state=True),
    StepKind("show form 1|3|9|10", "show form", state=True),
    StepKind("show app|form|box 4|7|8", "show {1}", activates=False),
    StepKind("show app|form|box *", "show {1}"),
    StepKind("pos box hide", "pos box"),
    StepKind("pos form move|size", "pos form", activates=False, moves=True),
    StepKind("pos app|form|box *", "pos {1}", activates=False),
    StepKind("ownedpopups 0|1", "ownedpopups", activates=False),
    StepKind("close form", "close form", ends=True),
    StepKind("close box", "close box", activates=False),
    StepKind("foreground app|form|popup", "foreground {1}"),
    StepKind("syscommand app|form close", "syscommand close", ends=True),
    StepKind("syscommand form maximize|restore", "syscommand form", state=True),
    StepKind("syscommand app|form minimize|restore|maximize", "syscommand {1}"),
    StepKind("taskbar|alttab|user"),
    StepKind("rewrite|delete", keeps_loop=True),
    StepKind("thumbnail", activates=False, keeps_loop=True),
    StepKind("barclick|pressout|rightclick|keys|type|altspace|escape|enter|okclick|wayback"),
    StepKind("release", activates=False),
    StepKind("okmessage", activates=False),
    StepKind("drag|resize", moves=True),
    StepKind("captiondouble", state=True),
    StepKind("sysmenu", opens="menu"),
    StepKind("keymove", moves=True, opens="move"),
    StepKind("keysize", moves=True, opens="size"),
    StepKind("click", ends=click_reaches_the_text),
    StepKind("altf4", ends=lambda before, after: before["box"] is None),
    StepKind("endsession", ends=True),
    StepKind("endsession 0", "endsession 0", activates=False),
    # A look with no action, which a recorded route may hold.
    StepKind("observe", required=False),
]
# The user's steps that press a mouse button, and so end a keyboard move or size under way.
POINTER_STEPS = ("click", "rightclick", "pressout", "release", "okclick", "drag", "resize",
                 "captiondouble", "barclick")
# Two or three outside actions back to back: its kind is "burst", and it touches what any of
# its actions touches, but the user's loop, which any of them may end.
BURST = StepKind("burst")


def step_kind(command):
    """The row of STEP_KINDS of a step (BURST for a burst)."""
    words = command.split()
    if words[0] == "burst":
        return BURST
    for row in STEP_KINDS:
        if row.matches(words):
            return row
    raise AssertionError(f"the model knows no kind of step {command!r}")


def actions_of(command):
    """A step's actions: a burst's, or the step itself."""
    if command.startswith("burst "):
        return [action.strip() for action in command.removeprefix("burst ").split(";")]
    return [command]


def touches(command, what):
    """Whether a step, or one of a burst's actions, touches what (a StepKind attribute:
    "activates", "moves", "state", "minimises_form", "keeps_loop", "opens")."""
    if command.startswith("burst ") and what == "keeps_loop":
        return False
    return any(getattr(step_kind(action), what) for action in actions_of(command))


def kind_of(command):
    """The kind of a step, as the coverage counts it."""
    row = step_kind(command)
    return row.kind.format(*command.split())


# What a burst draws from: other programs' calls and the shell's, which come at any moment.
BURST_ACTIONS = ["show app 6", "show app 4", "show app 7", "show app 9", "show app 0",
                 "show form 0", "show form 5", "show form 8", "foreground app",
                 "foreground form", "taskbar", "alttab", "user", "pos app hide",
                 "pos form hide", "ownedpopups 0", "ownedpopups 1", "syscommand app minimize",
                 "syscommand app restore", "syscommand form minimize"]
# The kinds of steps, each of which the fixed set must run at least once (with the known
# routes): a kind that never ran is a check that ran nothing.
KINDS = sorted({kind for row in STEP_KINDS + [BURST] if row.required for kind in row.kinds()})


# How long a program reached by an ending may take to end, in milliseconds (the hand
# multiplies it by the slowness).
ENDING_BOUND = 1000
# The longest another program may wait for the program's answer, in seconds (times the
# slowness): beyond it the user sees a window that does not answer.
ANSWER_BOUND = 0.5


COVERAGE = {}  # kind -> {"all": steps, and per state: "box up", "minimised", "arriving"}


def count_step(command, before, arriving):
    counts = COVERAGE.setdefault(kind_of(command), dict.fromkeys(
        ("all", "box up", "minimised", "arriving"), 0))
    counts["all"] += 1
    if before and before.get("running"):
        counts["box up"] += before.get("box") is not None
        counts["minimised"] += bool((before.get("app") or {}).get("iconic"))
    counts["arriving"] += arriving


def coverage_report():
    """Prints how many steps of each kind ran, and in which states; the kinds that never
    ran, which fail the fixed set."""
    print(f"{'kind':<20}{'steps':>7}{'box up':>8}{'minimised':>11}{'arriving':>10}")
    for kind in sorted(set(KINDS) | set(COVERAGE)):
        counts = COVERAGE.get(kind, {})
        print(f"{kind:<20}{counts.get('all', 0):>7}{counts.get('box up', 0):>8}"
              f"{counts.get('minimised', 0):>11}{counts.get('arriving', 0):>10}")
    return [kind for kind in KINDS if kind not in COVERAGE]


# What an end of the session that does not happen must leave as it was.
UNCHANGED_BY_A_CANCELLED_END = ("app", "form", "text", "box", "foreground", "active", "focus",
                                "formRect")


def text_kept(before, after, may_grow, loading):
    """Whether a step kept the text as it was, but for a notice still coming in: the slow one
    may grow, the large one may come whole into an empty text box."""
    return after["text"] == before["text"] or (
        may_grow and (after["text"] or "").startswith(before["text"] or "")
    ) or (loading and not before["text"])


def note_first_failure(failure):
    """Keeps the first failing step seen, with its sequence: shown even if it does not come
    again when Hypothesis runs the sequence again."""
    global FIRST_FAILURE, FIRST_FAILURE_SEEN
    if FIRST_FAILURE is None:
        FIRST_FAILURE = time.monotonic() - STARTED
        FIRST_FAILURE_SEEN = (f"{type(failure).__name__}: {failure}\n  seen last: "
                              f"{LAST_ANSWER[0]}\n" + "\n".join(f"  {line}" for line in RECORD))


LAST_ANSWER = [None]  # what the hand answered last, for the failure's report


def recorded(step):
    """A rule whose every error, a check's or the model's own, counts as a failure seen."""
    @functools.wraps(step)
    def recording(self, *args, **kwargs):
        try:
            return step(self, *args, **kwargs)
        except Exception as failure:
            note_first_failure(failure)
            raise
    return recording


def shows_notice(state):
    """Whether the form is in sight: visible and not minimised, whatever its owner is."""
    form = state.get("form")
    return bool(form and form["visible"] and not form["iconic"])


def in_users_loop(state):
    """Whether the program in front has a menu in sight open, or a window being moved or
    sized: the user's loop, which the rules wait for."""
    return bool(state.get("inMenu") or state.get("inMoveSize")) and (
        state["foreground"] in PROGRAM)


class Step:
    """One step as the checks judge it: what the explorer did (its command, whether it
    reached an ending or may activate), what the hand saw before and after, and what the
    model made of it before the checks ran."""

    def __init__(self, command, before, after, ends, activating, may_grow, loading):
        self.command, self.before, self.after = command, before, after
        self.ends, self.activating = ends, activating
        self.may_grow, self.loading = may_grow, loading  # the text may still come in
        self.final = None  # the answer once an ending's bound has passed, if it ran on
        self.answered_box = False  # the step pressed OK on the box, or closed it
        self.moving_in_a_menu = False  # WINE_POSTED_MOVE_RUNS_INSIDE_MENU, meanwhile
        self.users_loop = in_users_loop(after) if after.get("running") else False
        self.new_box = (before is not None and before.get("box") is None
                        and after.get("box") is not None)

    @property
    def running(self):
        """Whether the program still runs after the step (and its ending's bound)."""
        return bool((self.final or self.after).get("running"))


class NoticeWindow(RuleBasedStateMachine):
    """The model: what the user must have after every step."""

    steps = 0  # over every sequence of the run

    def __init__(self):
        super().__init__()
        if RECORD:
            COURSES.append(list(RECORD))
        RECORD.clear()
        self.state = self.last_answer = None
        # The notice file as the explorer made it, from its own steps: ("present", version),
        # ("missing",), ("held",) or ("slow",); the hand numbers each version it writes.
        self.file = None
        self.version = 0
        # The file as it was when the program read it: at the form's first sight.
        self.read_of = None
        self.box_answered = False  # OK, or a close, took the error box away
        self.read_at = None  # when the program was seen to read the notice
        self.arriving_when_seen = False  # the slow notice arriving when the last answer came
        self.large_whole = False  # the large notice has been seen whole in the text box
        self.ended = False
        self.desktop_shown = False  # Win+D pressed once: the next press restores
        self.shaken = False  # the user's window shaken once: the next shake restores
        # The form's normal frame as the explorer's steps made it: centred at its designed
        # size at the start, then moved or sized by the steps' own targets. None where the
        # explorer cannot know it, with the reason in frame_unknown: it is then taken from
        # the next answer that shows the form in its normal state, and held there.
        self.frame = None
        self.frame_unknown = "no start yet"
        self.place = None  # the form's state and frame when last seen in sight
        # The frame the system gives the form as it maximises it, and whether the form has
        # been minimised on its own since it was last seen in sight.
        self.maximised_at = None
        self.form_minimised_since = False
        # Whether the application window has stood restored since it was last shown
        # minimised, at the start or again after another program hid it: Wine's shell gives
        # it no button on its taskbar until then (WINE_NO_BUTTON_UNTIL_RESTORED).
        self.stood_restored = False
        self.form_moved = False  # moved or sized on purpose (moves) since the start
        self.centring_due = False  # the form not yet seen in sight in its normal state
        self.keyboard_move = False  # the last move or size loop opened was a keyboard move
        # A keyboard move or size run inside an open menu's loop
        # (WINE_POSTED_MOVE_RUNS_INSIDE_MENU).
        self.move_in_a_menu = False
        # A click that came while a keyboard move or size was under way, which Wine 8's loop
        # may outlive, the form following the pointer with no move that Windows tells of, until
        # a step that ends the user's loops with Escape (WINE_KEYBOARD_LOOP_OUTLIVES_A_CLICK).
        self.loop_outlived_a_click = False
        self.form_topmost = False  # another program's SetWindowPos made the form topmost

    # ---- steps -----------------------------------------------------------------------
    def perform(self, command):
        """One step, by its hand command, as recorded: the rules and replays come here."""
        global FEEDER
        RECORD.append(command)
        count_step(command, self.state, self.still_arriving())
        words = command.split()
        if command == "wayback":
            return self.way_back()
        if command in ("pos form topmost", "pos form notopmost") or words[0] == "start":
            self.form_topmost = command == "pos form topmost"
        if words[0] == "start":
            self.stood_restored = False
            self.form_moved = False
            self.centring_due = True
            self.frame, self.frame_unknown = centred_frame(), None
            self.place = None
            stop_feeding()
            self.version = 0 if words[2] == "missing" else 1
            self.file = ((words[2], 1) if words[2] in ("present", "large")
                         else (words[2],))
            if words[2] == "slow":
                FEEDER = SlowNotice(HAND.ask("prepare")["folder"])
        elif command == "rewrite":
            self.version += 1
            self.file = ("present", self.version)
        elif command == "delete":
            self.version += 1
            self.file = ("missing",)
        if command in ("rewrite", "delete") and FEEDER:
            FEEDER.remove()
        if touches(command, "moves"):
            self.form_moved = True
        if touches(command, "opens") and step_kind(command).opens in ("move", "size"):
            self.keyboard_move = step_kind(command).opens == "move"
        before = self.state
        # Whether the text may still come in during this step: the slow notice arriving,
        # the large one loading.
        may_grow, loading = self.text_may_grow(), self.large_loading()
        after = self.ask(command)
        ends = step_kind(command).ends
        if callable(ends):
            ends = bool(before and before.get("running")) and ends(before, after)
        return self.judge(command, before, after, ends, touches(command, "activates"),
                          may_grow, loading)

    @staticmethod
    def answers_the_box(command, before, after):
        """Whether the step pressed OK on the box, or closed it: by a message, by Enter or
        Alt+F4 with the box in front, by a click that landed on its OK button."""
        if command == "okmessage":
            return not before.get("boxHidden")
        if command == "close box":
            return True
        if command in ("enter", "altf4"):
            return before["foreground"] == "box"
        return command == "okclick" and after.get("hit") == "box"

    def judge(self, command, before, after, ends, activating, may_grow=False, loading=False):
        """Checks one step's outcome and makes it the state the next step starts from: the
        model follows what the explorer did, then every check of CHECKS judges the step."""
        step = Step(command, before, after, ends, activating, may_grow, loading)
        if ends and after["running"]:
            # The ending's bound, waited for: the ending checks judge the end it gives.
            step.final = HAND.ask(f"waitexit {ENDING_BOUND}")
        if step.running:
            self.follow_the_box(step)
            self.follow_the_place(step)
        for check in CHECKS:
            if check.stage == "step" or (check.stage == "running" and step.running):
                check(self, step)
        if not step.running:
            self.ended = True
        else:
            self.stood_restored |= after["app"]["visible"] and not after["app"]["iconic"]
            if after["app"]["iconic"] and any(kind_of(action) == "hide app"
                                              for action in actions_of(command)):
                self.stood_restored = False  # hidden, and shown again minimised
        self.state = after
        return after

    def follow_the_box(self, step):
        """Whether the step answered the error box, as the explorer pressed or closed it. A
        step that ended the program answered no box: the ending's own checks judge it."""
        before, after = step.before, step.after
        if not before or before.get("box") is None:
            return
        if self.answers_the_box(step.command, before, after):
            step.answered_box = self.box_answered = True
        elif (after["box"] is None and step.command == "rightclick"
              and (before["foreground"] == "box"
                   or right_click_on_the_box_in_sight_while_minimised(step.command, before,
                                                                      after))):
            # The right click's menu is closed by Escape, which closes the box where the box
            # took the keyboard: it may answer it.
            self.box_answered = True

    def follow_the_place(self, step):
        """The form's place as the explorer's steps made it: the frame a move or size gave
        it, where the explorer can tell its target, and what the place's check may hold the
        form to after the step."""
        command, before, after = step.command, step.before, step.after
        if touches(command, "moves") or touches(command, "state"):
            self.place = None
        if touches(command, "moves"):
            self.frame, self.frame_unknown = self.target_of(command, before, after)
        if touches(command, "minimises_form"):
            self.form_minimised_since = True
        # Wine 8 runs a keyboard move or size that another program posts into an open menu
        # inside that menu's loop, as long as the menu stays open, moving the window with no
        # move under way that Windows tells of; the user's Escape that ends the menu puts the
        # window back where the move began (WINE_POSTED_MOVE_RUNS_INSIDE_MENU). A menu is
        # told ended only with the form in sight: a menu left behind a hidden form may be
        # out of sight too.
        if (after.get("inMenu") and touches(command, "opens")
                and step_kind(command).opens in ("move", "size")
                and allowed_by(WINE_POSTED_MOVE_RUNS_INSIDE_MENU)):
            self.move_in_a_menu = True
        step.moving_in_a_menu = self.move_in_a_menu
        if not after.get("inMenu") and shows_notice(after):
            self.move_in_a_menu = False
        if step.moving_in_a_menu:
            self.place = None  # it may move the form out of sight too
            self.frame, self.frame_unknown = None, (
                "a keyboard move posted into an open menu ran inside it "
                f"({WINE_POSTED_MOVE_RUNS_INSIDE_MENU})")
        first = command.split()[0]
        if first in ("start", "wayback", "escape", "taskbar", "alttab", "user"):
            self.loop_outlived_a_click = False
        elif (first in POINTER_STEPS and (before or {}).get("inMoveSize")
              and allowed_by(WINE_KEYBOARD_LOOP_OUTLIVES_A_CLICK)):
            self.loop_outlived_a_click = True
        if self.loop_outlived_a_click:
            self.place = None
            self.frame, self.frame_unknown = None, (
                "a click ended a keyboard move or size whose loop may go on following the "
                f"pointer ({WINE_KEYBOARD_LOOP_OUTLIVES_A_CLICK})")

    def target_of(self, command, before, after):
        """Where a move or size step puts the form's normal frame, from the frame the model
        had and the step's own offset (the hand's: 40 by 30 pixels back or forth, whichever
        keeps it on the screen); or None and why the explorer cannot know it."""
        form = (before or {}).get("form") or {}
        if self.frame is None:
            return None, self.frame_unknown
        if self.centring_due:
            return None, (f"{command!r} before the form's first sight, from the place the "
                          f"system gave the new window")
        if form.get("iconic") or form.get("zoomed"):
            return None, (f"{command!r} of a form {'minimised' if form.get('iconic') else 'maximised'}: "
                          f"its normal frame after it is the system's")
        if before.get("inMenu") or before.get("inMoveSize"):
            return None, f"{command!r} inside a menu or a move: the loop's to place"
        left, top, right, bottom = self.frame
        dx, dy = (-40 if left > 100 else 40), (-30 if top > 100 else 30)
        if command in ("pos form move", "drag"):
            if command == "drag" and after.get("hit") != "form":
                return None, f"the drag pressed on {after.get('hit')}, not on the caption"
            return [left + dx, top + dy, right + dx, bottom + dy], None
        if command == "pos form size":
            return [left, top, left + abs(right - left + dx), top + abs(bottom - top + dy)], None
        if command == "resize":
            if after.get("hit") != "form":
                return None, f"the resize pressed on {after.get('hit')}, not on the corner"
            return [left, top, right + dx, bottom + dy], None
        return None, f"{command!r}: a keyboard move or size ends where the user leaves it"

    def ask(self, command):
        NoticeWindow.steps += 1
        after = self.last_answer = LAST_ANSWER[0] = HAND.ask(command)
        # The slow notice has been fed whole, or the program has let its pipe go: the
        # program may still be taking it in, more slowly on a busy machine: its text is
        # waited for, within a limit, not assumed. Whether it still arrives is asked after
        # each answer and kept for the checks: so it did when the answer was taken too (the
        # feed and the program's hold end for good); asked later, it may have ended
        # meanwhile, and the answer's part of the text would be judged as the whole.
        deadline = time.monotonic() + SLOW_TEXT_WAIT * slowness()
        arriving = self.still_arriving()
        while (not after.get("stuck") and self.read_of == ("slow",) and FEEDER
               and not arriving and after.get("running") and after["text"] != notice_text(1)
               and after["box"] is None and time.monotonic() < deadline):
            time.sleep(0.2)
            # What the step's own answer told of the step itself stays.
            after = self.last_answer = LAST_ANSWER[0] = {**after, **HAND.ask("observe")}
            arriving = self.still_arriving()
        self.arriving_when_seen = arriving
        for check in CHECKS:
            if check.stage == "answer":
                check(self, command, after)
        return after

    def large_loading(self):
        """Whether the large notice may still be on its way into the text box: a program
        started with it, whose text no answer before this one showed whole."""
        notice = self.read_of or self.file
        return bool(notice and notice[0] == "large" and not self.large_whole)

    def await_notice(self):
        """At a sequence's end, the notice that the program has read and that may still be
        coming in, the large one loading or the slow one arriving, is waited for until it
        shows whole, within its time: a sequence shorter than its read still checks its
        text."""
        slow_deadline = time.monotonic() + (
            SlowNotice.PIECES * SlowNotice.PAUSE + SLOW_TEXT_WAIT) * slowness()

        def coming():
            slow = (self.read_of == ("slow",) and self.arriving_when_seen
                    and time.monotonic() < slow_deadline)
            return slow or (self.read_of and self.large_loading())
        if FEEDER and self.read_of == ("slow",):
            FEEDER.hurry()  # no step is left to take while it arrives
        while coming() and not self.ended:
            time.sleep(0.5)
            self.judge("observe", self.state, self.ask("observe"), ends=False, activating=False)
        for check in CHECKS:
            if check.stage == "sequence":
                check(self)

    def text_may_grow(self):
        """The text may still come in: the slow notice arriving, the large one loading."""
        return self.still_arriving() or self.large_loading()

    @staticmethod
    def still_arriving():
        """The slow notice's exemption: it may show part of its text only while the feeder
        has pieces left to give and the program holds the pipe open to take them."""
        return bool(FEEDER and FEEDER.arriving() and (not FEEDER.opened or FEEDER.held_elsewhere()))

    def way_back(self):
        """One taskbar click brings the form back in front with the keyboard; if the program
        was in front already, the click minimises it and a second one brings it back."""
        after = self.click_taskbar()
        if self.ended:
            return
        clicks = [after]
        if after["did"] == "minimize":
            after = self.click_taskbar()
            clicks.append(after)
        for check in CHECKS:
            if check.stage == "way back":
                check(self, clicks)

    def click_taskbar(self):
        return self.judge("taskbar", self.state, self.ask("taskbar"), ends=False, activating=True)

    # ---- the checks: one a rule, named by it, each with its own exemptions -------------
    # They run in this order (judge, ask, await_notice, way_back). A check's exemptions for
    # Wine name their rows, declared in holds(wine=...) and counted by allowed_by.

    @holds("click-ends-now")
    def click_ends_now(self, step):
        """rule: a left release in the text after a left press there ends the program at
        once. A right or middle press before it changes nothing: no step leaves the left
        button pressed, so no release has a press of its own."""
        if step.command == "release" and step.before and step.before.get("running"):
            assert step.after["running"], (
                f"a release in the text with no left press there ended the program (exit "
                f"code {step.after['exit']}), after "
                f"{RECORD[-2] if len(RECORD) > 1 else 'nothing'!r}: only a left press in the "
                f"text makes its release the click that ends it")
        if step.ends and step.command == "click":
            self.ended_in_time(step)

    @holds("only-endings-end")
    def only_endings_end(self, step):
        """rule: only a close, a click in the text or the end of the session ends the
        program, with exit code 0."""
        if step.after["running"]:
            return
        if step.after["exit"] is None:
            raise AssertionError("the program is gone and left no exit code")
        assert step.after["exit"] == 0, f"the program ended with exit code {step.after['exit']}"
        assert step.ends, f"{step.command!r} ended the program, and nothing that ends it reached it"

    @holds("close-ends-loops-first")
    def close_ends_loops_first(self, step):
        """rule: a close (WM_CLOSE to the form, SC_CLOSE to either window, Alt+F4) ends the
        user's menu or move first, then the loop: the program ends within the bound, in a
        loop or out of one."""
        if step.ends and kind_of(step.command) in ("close form", "syscommand close", "altf4"):
            self.ended_in_time(step)

    @holds("session-end-ends-now")
    def session_end_ends_now(self, step):
        """rule: Windows ending the session ends the program at once; a refused end changes
        nothing. Every window of the program lets the session end: a no, or no answer, would
        hold up the user's log-off or shutdown."""
        if step.command.split()[0] == "endsession":
            assert all(answer == 1 for answer in step.after["answers"]), (
                f"the program's windows answered {step.after['answers']} to WM_QUERYENDSESSION")
        if step.ends and step.command == "endsession":
            self.ended_in_time(step)
        if step.command == "endsession 0" and step.running:
            # The notice may go on arriving meanwhile.
            before, after = step.before, step.after
            changed = [key for key in UNCHANGED_BY_A_CANCELLED_END
                       if before.get(key) != after.get(key)
                       and not (key == "text"
                                and text_kept(before, after, step.may_grow, step.loading))]
            assert not changed, (f"an end of the session that did not happen changed "
                                 f"{changed}: {before} -> {after}")

    @holds("no-box-after-close")
    def no_box_after_close(self, step):
        """rule: once the program is ending, an error that comes is not shown: a step that
        reaches an ending brings up no new error box (a box would hold the end up)."""
        if step.ends:
            for answer in (step.after, step.final):
                assert not answer or not answer.get("running") or not step.before or (
                    answer.get("box") is None or step.before.get("box") is not None), (
                    f"{step.command!r} reached an ending and an error box came up: "
                    f"{answer.get('box')!r}")

    def ended_in_time(self, step):
        """The ending's bound, from the step's action to the end of the process: a step
        whose own call waits on the program (the end of the session) sees the end only as
        the call returns."""
        answer = step.final or step.after
        loops = [name for name, key in (("a menu", "inMenu"), ("a move or size", "inMoveSize"))
                 if (step.before or {}).get(key)]
        assert not answer["running"], (
            f"{step.command!r} reached the program; it still runs {ENDING_BOUND / 1000:.0f} s "
            f"(times the slowness) on{' (in ' + ' and '.join(loops) + ')' if loops else ''}")
        assert answer["exit"] == 0, f"the program ended with exit code {answer['exit']}"
        bound = ENDING_BOUND * slowness()
        assert "endedAfter" in answer, f"the hand could not tell when the program ended: {answer}"
        assert answer["endedAfter"] <= bound, (
            f"{step.command!r} ended the program {answer['endedAfter'] / 1000:.2f} s after it "
            f"(bound {bound / 1000:.0f} s)")

    @holds("program-answers", stage="answer")
    def program_answers(self, command, after):
        """rule: another program's call is answered within half a second. A thread of the
        hand asks the application window for an answer every 50 ms, from its first window
        on, while steps run and while a notice arrives; no wait may pass the bound. Not at
        the start: the program makes its windows and shows its form before its loop first
        takes a message, so the application window, made first, answers only then (how fast
        it starts is the load benchmark's to measure). Not where the program has ended: its
        windows go as it ends. Not during the large notice's single WM_SETTEXT, up to the
        answer that shows it."""
        if after.get("stuck"):
            raise AssertionError(f"the program did not take another program's {after['stuck']} "
                                 f"within {after['patience']} s: it has stopped answering: "
                                 f"{after}")
        if (not command.startswith("start") and after.get("running") and "longestWait" in after
                and not self.large_loading()):
            bound = ANSWER_BOUND * slowness()
            assert not after["unanswered"], "the program left another program's call unanswered"
            assert after["longestWait"] <= bound * 1000, (
                f"the program kept another program waiting {after['longestWait'] / 1000:.2f} s "
                f"for an answer (bound {bound:.1f} s)")
        if after.get("windowsLate"):
            raise AssertionError(f"the program had not made its windows 20 s after its start "
                                 f"(a machine too busy, or a program stuck): {after}")
        if after.get("unsettled"):
            raise AssertionError(f"the program did not settle within {after['patience']} s: "
                                 f"{after}")
        if command == "thumbnail" and after.get("running"):
            # The taskbar's thumbnail and live-preview requests: answered within the bound.
            bound = ANSWER_BOUND * slowness()
            assert self.large_loading() or (
                after["thumbnailAnswered"] and after["thumbnailWait"] <= bound * 1000), (
                f"the thumbnail request: answered {after['thumbnailAnswered']}, after "
                f"{after['thumbnailWait'] / 1000:.2f} s (bound {bound:.1f} s)")

    @holds("program-answers", stage="running")
    def thumbnail_changes_nothing(self, step):
        """rule (the same): the thumbnail and live-preview requests change nothing."""
        if step.command == "thumbnail":
            before, after = step.before, step.after
            changed = [key for key in UNCHANGED_BY_A_CANCELLED_END + ("appRect",)
                       if before.get(key) != after.get(key)]
            assert not changed or step.may_grow, (
                f"the thumbnail request changed {changed}: {before} -> {after}")

    @holds("first-sight-reads-notice", stage="running",
           wine=(WINE_OWNED_WINDOWS_IN_SIGHT_WHILE_MINIMISED, WINE_LARGE_TEXT_UNREAD))
    def first_sight_reads_notice(self, step):
        """rule: the form in sight for the first time -> its activation event: the notice is
        read. What it must show comes from what the explorer made of the file by then. A
        right click that Wine let land on the error box left in sight over the minimised
        program may have answered it (WINE_OWNED_WINDOWS_IN_SIGHT_WHILE_MINIMISED, in
        follow_the_box); the large notice is judged by the hand's summary of its text
        (WINE_LARGE_TEXT_UNREAD)."""
        after = step.after
        text, box = after["text"], after["box"]
        assert after["version"] == self.version, (
            f"the hand wrote notice version {after['version']}, the model counted {self.version}")
        if self.read_of is None:
            # The slow notice's pipe tells when the program opened it, whatever the answers
            # showed: the form may have been in sight only inside a step (a burst that
            # shows it and minimises the program again), and its text still be arriving.
            began_slow = bool(FEEDER and (FEEDER.opened or FEEDER.held_elsewhere()))
            # The rule waits, as the others do, for the user's loop to end: a form that
            # another program shows while the user works a menu of the program's is read
            # once the menu is over.
            in_sight = shows_notice(after) and not in_users_loop(after)
            if not (in_sight or text or box is not None or began_slow):
                return  # not in sight yet, or not outside the user's loop: nothing is read
            self.read_of = ("slow",) if began_slow else self.file
            self.read_at = time.monotonic()
        kind = self.read_of[0]
        if kind in ERROR_TEXT:
            expected_box = None if self.box_answered else ERROR_TEXT[kind]
            assert box == expected_box, (
                f"the notice was {kind} at the form's first sight: the error box should be "
                f"{expected_box!r}, it is {box!r}")
            assert not text, f"the notice could not be read and the text box shows {text!r}"
            return
        assert box is None, (f"the notice was readable at the form's first sight ({kind}), and "
                             f"the error box says {box!r}")
        if kind == "large":
            expected = large_notice_summary(self.read_of[1])
            self.large_whole = self.large_whole or text == expected
            if not self.large_whole:
                waited = time.monotonic() - self.read_at
                # Its text box does not answer while its one WM_SETTEXT lays it out.
                loading = text in ("", None, "<no answer>")
                assert loading and waited < LARGE_TEXT_WAIT * slowness(), (
                    f"the large notice, read {waited:.0f} s ago, shows {text!r}, not {expected!r}")
                return
            assert text == expected, (
                f"the large notice shows {text!r}, not {expected!r}")
            return
        expected = notice_text(1 if kind == "slow" else self.read_of[1])
        if kind == "slow" and self.arriving_when_seen:
            assert expected.startswith(text or ""), (
                f"the slow notice, still arriving, shows {text!r}, which does not begin "
                f"{expected!r}")
            return
        assert text == expected, (
            f"the notice was {kind} at the form's first sight and the text box shows {text!r}, "
            f"not {expected!r}, once")

    @holds("first-sight-reads-notice", stage="sequence")
    def notice_seen_whole_by_the_end(self):
        """rule (the same), at a sequence's end: the notice read, that was still coming in,
        has come whole within its time."""
        assert not self.read_of or self.read_of[0] != "large" or self.ended or self.large_whole, (
            "the large notice was never seen whole")
        assert self.read_of != ("slow",) or self.ended or not self.arriving_when_seen, (
            f"the slow notice was still arriving {time.monotonic() - self.read_at:.0f} s after "
            f"the program began to read it")

    @holds("activation-event-once", stage="running")
    def activation_event_once(self, step):
        """rule: the form's activation event fires once: the notice is read at the first
        sight and never again. Once the file has changed since that read (rewritten or
        deleted by the explorer), the text is still the one read, and no new error box
        tells of the file as it is now."""
        if self.read_of is None or self.file == self.read_of or self.read_of == ("slow",):
            return
        after = step.after
        if self.read_of[0] in ERROR_TEXT:
            assert not after["text"], (
                f"the notice, {self.read_of[0]} when read, was read again: {after['text']!r}")
            assert after["box"] in (None, ERROR_TEXT[self.read_of[0]]), (
                f"the notice was read again: the error box says {after['box']!r}")
        elif self.read_of[0] == "present":
            assert after["box"] is None and after["text"] == notice_text(self.read_of[1]), (
                f"the notice, read at version {self.read_of[1]}, was read again: the text box "
                f"shows {after['text']!r}, the error box says {after['box']!r}")

    @holds("start-show-modes", stage="running")
    def start_show_modes(self, step):
        """rule: started maximised, the form opens maximised; started minimised without
        activation (SW_SHOWMINNOACTIVE), only the taskbar button shows (the restore's show of
        the form is form-shown-again's)."""
        words = step.command.split()
        if words[0] != "start":
            return
        mode, after = int(words[1]), step.after
        if mode == 3:  # SW_SHOWMAXIMIZED
            assert shows_notice(after) and after["form"]["zoomed"], (
                f"started maximised, the form is {after['form']}")
        elif mode == 7:  # SW_SHOWMINNOACTIVE
            assert after["app"]["iconic"] and not shows_notice(after), (
                f"started minimised, the application window is {after['app']} and the form "
                f"{after['form']}")

    @holds("taskbar-button-kept", stage="running",
           wine=(WINE_NO_BUTTON_UNTIL_RESTORED, WINE_TASKBAR_IN_Z_ORDER, WINE_TASKBAR_IN_WORK_AREA))
    def taskbar_button_kept(self, step):
        """rule: the application window out of sight -> back in sight, not activated: it is
        the taskbar button, the one way back. Windows' taskbar shows a button for a visible
        window, minimised or not, with no owner that is no tool window, or for one with
        WS_EX_APPWINDOW; the application window is the program's only such window."""
        before, after = step.before, step.after
        app = after["app"]
        assert app and app["visible"], (
            f"the program runs with no taskbar button: its application window is {app}")
        button = after["appButton"]
        assert button["appWindow"] or not (button["owned"] or button["toolWindow"]), (
            f"the application window gets no taskbar button: {button}")
        if step.command != "barclick":
            return
        # A real click on the taskbar of Wine's desktop finds the program's button there,
        # and nothing over it: no step puts a window of the user's over the taskbar, so
        # nothing covers it on purpose.
        # Wine's shell, unlike Windows' taskbar, shows no button for a window shown
        # minimised, at its start or again after it was hidden, until it has stood restored
        # (WINE_NO_BUTTON_UNTIL_RESTORED; replayed: a program whose application window is
        # visible, unowned and no tool window; and a one-window program of the tests' own,
        # minimised, hidden and shown again minimised by SetWindowPos, which keeps no button
        # either).
        wine_start = (after["did"] == "nobutton" and not self.stood_restored
                      and before["app"]["iconic"] and allowed_by(WINE_NO_BUTTON_UNTIL_RESTORED))
        # Windows' taskbar stays above every window that is not topmost (the shell lowers it
        # only under an active window that fills the monitor); Wine's desktop keeps its
        # taskbar in the Z order of the other windows (WINE_TASKBAR_IN_Z_ORDER). There the
        # form covers it once another program or the user has moved or sized it over it,
        # which on Windows leaves the button in sight and clickable (replayed: the maximised
        # form moved by another program's SetWindowPos).
        # Wine 10's desktop also leaves its taskbar inside the work area, which Windows keeps
        # out of it (WINE_TASKBAR_IN_WORK_AREA): there the maximised form covers the taskbar
        # as well (replayed: a form maximised at its start, "barInWorkArea" true under Wine
        # 10, false under Wine 8, where the same step passes).
        by_the_form = (after["did"] == "covered" and after.get("coveredBy") in ("form", "memo")
                       and not after.get("coveredByTopmost"))
        wine_order = by_the_form and (
            (self.form_moved and allowed_by(WINE_TASKBAR_IN_Z_ORDER))
            or (after["form"]["zoomed"] and after.get("barInWorkArea")
                and allowed_by(WINE_TASKBAR_IN_WORK_AREA)))
        # Windows' shell moves its taskbar to the bottom of the Z order while the active
        # window fills its monitor (its automatic detection of full-screen windows, as
        # ITaskbarList2::MarkFullscreenWindow's page tells), and the click cannot reach the
        # button there either, whatever made the window fill it (replayed: the error box
        # maximised by another program, which Wine sizes to the whole screen, having no
        # maximise box).
        full_screen = (after["did"] == "covered" and after.get("coverFillsMonitorInFront")
                       and after.get("coveredBy") in ("box", "form", "memo"))
        # Another program made the form topmost (SetWindowPos with HWND_TOPMOST), and the
        # form stands over the taskbar: Windows' taskbar is a topmost window too, and among
        # topmost windows the one placed last stands above (SetWindowPos's page), so there the
        # form covers the button on Windows as well, and the click cannot reach it.
        topmost_by_another = (after["did"] == "covered" and after.get("coveredByTopmost")
                              and after.get("coveredBy") in ("form", "memo")
                              and self.form_topmost)
        assert (after["did"] not in ("nobutton", "covered") or full_screen or wine_start
                or wine_order or topmost_by_another), (
            f"the taskbar of Wine's desktop: {after['did']} {after.get('coveredBy', '')}".strip())

    @holds("application-window-no-size", stage="running")
    def application_window_no_size(self, step):
        """rule: the application window never grows, whoever sizes or maximises it. It exists
        for its button and as owner, and whatever another program does to it (maximise,
        restore, size), its rectangle stays empty; minimised, it stands where Windows puts
        minimised windows, out of the screen, or keeps no size."""
        left, top, right, bottom = step.after["appRect"]
        if not step.after["app"]["iconic"]:
            assert right == left and bottom == top, (
                f"the application window covers {step.after['appRect']}")

    @holds("user-loop-waits", stage="running", wine=(WINE_KEYBOARD_MOVE_ENDS_AT_FIRST_MESSAGE,))
    def user_loop_waits(self, step):
        """rule: in front, a menu in sight, or a window being moved or sized -> nothing more:
        the loop is the user's until the user ends it. Seen from the user: the loop stays
        open until the user's next step ends it; another program's steps that the rules
        answer with the taskbar button alone, or not at all (keeps_loop), leave it open, and
        the program neither minimises nor restores itself meanwhile. The other rules' checks
        wait for the loop's end (Step.users_loop)."""
        command, before, after = step.command, step.before, step.after
        if not (before and touches(command, "keeps_loop")
                and (before.get("inMenu") or before.get("inMoveSize"))
                and before["foreground"] in PROGRAM):
            return
        # A new error box ends the loop, as Windows' boxes end a menu: the program tells the
        # error once the loop has returned (error-ends-loop-first).
        if step.new_box:
            return
        # ShowWindow's SW_HIDE "hides the window and activates another window": another
        # program that hides the program's window in front (the application window, once the
        # form is hidden too) gives the foreground to another program, Windows' doing, and
        # the loop left open there is not the user's any more.
        if command == f"show {before['foreground']} 0" and after["foreground"] not in PROGRAM:
            return
        # Wine 10 ends a keyboard move at the first message its loop dispatches, the
        # program's own included ("hand --wine" answers it: a window of the hand's own shows
        # it); Windows keeps it open until the user ends it. There a keyboard move is not
        # held to it.
        if (WINE.get("keyboardMoveOutlastsAMessage") is False and before.get("inMoveSize")
                and self.keyboard_move and allowed_by(WINE_KEYBOARD_MOVE_ENDS_AT_FIRST_MESSAGE)):
            return
        assert step.users_loop, (
            f"{command!r} ended the user's {'menu' if before.get('inMenu') else 'move'}: "
            f"menu {after.get('inMenu')}, move {after.get('inMoveSize')}, "
            f"{after['foreground']} in front")
        assert after["app"]["iconic"] == before["app"]["iconic"], (
            f"the program acted inside the user's loop: {command!r} left its application "
            f"window {'minimised' if after['app']['iconic'] else 'restored'}")

    @holds("error-ends-loop-first", stage="running")
    def error_ends_loop_first(self, step):
        """rule: an error that comes inside a menu in sight or a move ends it, and its box
        comes once the loop is over: where a new error box is up, no menu or move of the
        program's is open."""
        if step.new_box:
            assert not (step.after.get("inMenu") or step.after.get("inMoveSize")), (
                f"the error box came up inside a loop: menu {step.after.get('inMenu')}, move "
                f"{step.after.get('inMoveSize')}")

    @holds("application-minimised", stage="running")
    def application_minimised(self, step):
        """rule: the application window minimised -> the form out of sight: minimised, the
        program shows nothing but its button."""
        if step.after["app"]["iconic"] and not step.users_loop:
            assert not shows_notice(step.after), (
                f"the program is minimised and its form is {step.after['form']}")

    @holds("form-minimised-alone", stage="running")
    def form_minimised_alone(self, step):
        """rule: the form minimised in sight, the application window not minimised -> the
        application minimised instead: the form has no taskbar button to come back by."""
        form = step.after["form"]
        if form and not step.after["app"]["iconic"] and not step.users_loop:
            assert not (form["visible"] and form["iconic"]), (
                f"the form is minimised on its own, its program not: {form}")

    @holds("own-minimise-button", stage="running")
    def own_minimise_button(self, step):
        """rule: the form's own minimise minimises the application instead: its
        SC_MINIMIZE, with the form in sight and no box or loop of the user's, leaves the
        application window minimised."""
        before, after = step.before, step.after
        if (step.command == "syscommand form minimize" and before and shows_notice(before)
                and before["box"] is None and not (before.get("inMenu") or before.get("inMoveSize"))
                and not step.users_loop):
            assert after["app"]["iconic"], (
                f"the form's minimise left the application window {after['app']} and the "
                f"form {after['form']}")

    @holds("form-shown-again", stage="running")
    def form_shown_again(self, step):
        """rule: the form out of sight, and the application minimised since it was shown ->
        the form in sight, activated or not: a restore that another program makes while the
        user works elsewhere brings it back all the same. Not after a burst, whose later
        calls may hide the form again."""
        before, after = step.before, step.after
        if (before and before["app"]["iconic"] and not after["app"]["iconic"]
                and not step.users_loop and not step.command.startswith("burst")):
            assert shows_notice(after), (
                f"{step.command!r} restored the program and its form is {after['form']}")

    @holds("no-active-window-behind", stage="running")
    def no_active_window_behind(self, step):
        """rule: behind, no box, the hidden window active -> no active window: the program's
        next switch to the front then activates the form."""
        after = step.after
        if (after["box"] is None and not after["app"]["iconic"]
                and after["foreground"] not in PROGRAM + ("box",)):
            assert after["active"] != "app", (
                "the program is behind with the hidden application window active")

    @holds("box-in-front", stage="running")
    def box_in_front(self, step):
        """rule: in front, the error box up -> the box in sight and active. With the box up,
        the box is the program's window in front; minimised, the program has nothing in front
        to show, as without a box: another program may make the minimised application window
        the foreground window."""
        after = step.after
        if after["box"] is None or after["app"]["iconic"]:
            return
        assert after["foreground"] not in PROGRAM, (
            f"the error box is up and {after['foreground']} is in front of it")
        if after["foreground"] == "box":
            assert not after["boxHidden"] and after["active"] == "box", (
                f"the error box is in front, hidden {after['boxHidden']}, and the program's "
                f"active window is {after['active']}")

    @holds("new-box-foreground", stage="running", wine=(WINE_LATE_DEACTIVATION,))
    def new_box_foreground(self, step):
        """rule: a new error box comes up in front, or leaves the foreground where it was
        outside the program: with the user's window, or the desktop's. Where the user's own
        step gave their window the foreground, that is where it was: the box of a read that
        the user's menu held back until the click that ended it comes up behind. Wine may
        leave no window in front there (WINE_LATE_DEACTIVATION)."""
        command, before, after = step.command, step.before, step.after
        if after["box"] is None or after["app"]["iconic"] or not (
                before is None or before["box"] is None):
            return
        if command == "user" and after.get("userTook"):
            kept = "user"
        else:
            kept = before["foreground"] if before else "user"
        assert after["foreground"] in ("box", "user", kept) and (
            after["foreground"] == "box" or kept not in PROGRAM) or (
            wine_late_deactivation(command, after)), (
            f"the error box came up and {after['foreground']} is in front")

    @holds("text-fills-form", stage="running")
    def text_fills_form(self, step):
        """rule: the text box fills the form's client area."""
        if shows_notice(step.after):
            assert step.after["memoRect"] == step.after["clientRect"], (
                f"the text box stands at {step.after['memoRect']} in a client area at "
                f"{step.after['clientRect']}")

    @holds("centred-at-first-sight", stage="running",
           wine=(WINE_POSTED_MOVE_RUNS_INSIDE_MENU, WINE_KEYBOARD_LOOP_OUTLIVES_A_CLICK))
    def centred_at_first_sight(self, step):
        """rule: the form is centred on the primary screen as it first comes into sight,
        whoever shows it; later it stays where it was put: it comes back in its normal frame,
        the one the explorer's steps gave it (centred at its designed size, then each move's
        or size's target), and maximised exactly where it was maximised, whatever hid,
        minimised or restored it. A move posted into an open menu holds it to no place
        meanwhile (WINE_POSTED_MOVE_RUNS_INSIDE_MENU, in follow_the_place)."""
        after = step.after
        if not shows_notice(after):
            return
        self.check_first_sight_centred(after, step.moving_in_a_menu)
        if after.get("inMoveSize") or step.moving_in_a_menu:
            # A move or size under way is the user's: the window follows the pointer, and a
            # move given up puts it back where it began. Where it ends is the user's choice.
            self.place = None
            if not step.moving_in_a_menu:
                self.frame, self.frame_unknown = None, "a move or size under way ends where the user leaves it"
            return
        now = ("maximised" if after["form"]["zoomed"] else "normal", after["formRect"])
        # The state a step leaves the form in follows from the state before it (a restore of
        # a minimised form gives it back maximised or not): the model holds it to the state
        # it was last seen in, but after a step that asked for a state.
        if self.place is not None:
            assert now[0] == self.place[0], (
                f"the form is back {now[0]} at {now[1]}; it was {self.place[0]} at "
                f"{self.place[1]}")
        if now[0] == "maximised":
            if not touches(step.command, "moves") and (
                    self.place is None or self.place[0] != "maximised"):
                self.maximised_at = now[1]
            if self.place is not None:
                # Where the system maximises a window is its own (the work area, the
                # frame's borders beyond it): the explorer cannot know it, and holds the
                # form to where it was seen maximised. A maximised form that another program
                # moved, then minimised on its own, comes back maximised where the system
                # maximises it, not where it was moved: the system's restore (SW_RESTORE,
                # which the program asks for) places it (replayed: under Wine 8 a one-window
                # program of the tests' own, maximised, moved by SetWindowPos, minimised by
                # ShowWindow 7 and restored by ShowWindow 9, comes back where it was first
                # maximised).
                systems_place = self.form_minimised_since and now[1] == self.maximised_at
                assert now[1] == self.place[1] or systems_place, (
                    f"the form is back maximised at {now[1]}; it was maximised at "
                    f"{self.place[1]} (the system's place for it, as seen: the explorer "
                    f"cannot know it)")
        elif self.frame is not None:
            assert now[1] == self.frame, (
                f"the form stands at {now[1]}; the explorer's steps put it at {self.frame} "
                f"(centred at {centred_frame()} at the start, then each move's target)")
        else:
            # The explorer cannot know where the last step left it (frame_unknown says why):
            # taken from this answer, and held there from now on.
            if self.place is not None:
                assert now[1] == self.place[1], (
                    f"the form is back at {now[1]}; it was at {self.place[1]} (seen there: "
                    f"the explorer cannot know its place, {self.frame_unknown})")
            self.frame, self.frame_unknown = now[1], None
        self.place = now
        self.form_minimised_since = False

    def check_first_sight_centred(self, after, moving_in_a_menu):
        """The first sight's part of centred-at-first-sight: on the whole primary screen, at
        its designed size. Judged the first time the form is seen in sight in its normal
        state (a maximised first sight leaves its normal place to the restore), unless a step
        moved or sized it on purpose first, or the user's move or size is under way."""
        if self.form_moved or moving_in_a_menu:
            self.centring_due = False
        if not self.centring_due or after["form"]["zoomed"] or after.get("inMoveSize"):
            return
        self.centring_due = False
        expected = centred_frame()
        assert after["formRect"] == expected, (
            f"the form centred once, at its first sight: it stands at {after['formRect']}, not "
            f"at {expected} (the {'x'.join(map(str, primary_screen()))} screen's centre for its "
            f"designed {'x'.join(map(str, designed_form()))})")

    @holds("error-box", stage="running")
    def error_box(self, step):
        """rule: an error is told in the error box over the disabled windows; OK (Enter with
        the box in front, a click that lands on OK, a message, WM_CLOSE to the box) ends the
        box, for the program waits in it for nothing else; after OK the keyboard goes back
        to the form, within the program even where OK came by a message and the user's
        window kept the foreground."""
        command, before, after = step.command, step.before, step.after
        form = after["form"]
        if step.answered_box:
            assert after["box"] is None, (
                f"{command!r} answered the error box {before['box']!r}, and it is still up")
        if after["box"] is not None and form:
            assert not form["enabled"], "the form can be used while the error box is up"
        if before and before["box"] is not None and after["box"] is None and form:
            assert form["enabled"], "the form stays disabled after the error box"
        if (command in ("enter", "okclick", "okmessage") and before["box"] is not None
                and after["box"] is None and not after["app"]["iconic"]):
            assert after["active"] == "form" and after["focus"] == "memo", (
                f"after OK the active window is {after['active']} and the keyboard is in "
                f"{after['focus']}")
            if command != "okmessage":
                assert after["foreground"] in ("form", "memo"), (
                    f"after OK the foreground is {after['foreground']}")

    @holds("form-in-front", stage="running")
    def form_in_front(self, step):
        """rule: in front, no box -> the form active, the keyboard in its text."""
        after = step.after
        form, app = after["form"], after["app"]
        if (after["box"] is None and app and not app["iconic"] and after["foreground"] in PROGRAM
                and not step.users_loop):
            assert form and form["visible"] and not form["iconic"] and form["enabled"], (
                f"the program is in front ({after['foreground']}) and its form is {form}")
            assert after["active"] == "form" and after["focus"] == "memo", (
                f"the program is in front; the active window is {after['active']} and the "
                f"keyboard is in {after['focus']}")

    @holds("keyboard-to-text", stage="running")
    def keyboard_to_text(self, step):
        """rule: the keyboard goes to the text whenever the form is activated: the form the
        program's active window, in sight and enabled, outside the user's loop, has the
        keyboard in its text, in front or behind."""
        after = step.after
        form = after["form"]
        if (after["active"] == "form" and form and shows_notice(after) and form["enabled"]
                and not (after.get("inMenu") or after.get("inMoveSize"))):
            assert after["focus"] == "memo", (
                f"the form is the program's active window and the keyboard is in "
                f"{after['focus']}")

    @holds("user-keeps-foreground", stage="running")
    def user_keeps_foreground(self, step):
        """rule: the foreground that the user gave their own window stays there; the program
        takes it back from the user by no route, and a route that does not activate leaves
        the user's window in front. Only a new error box may come up in front, as any new box
        may (new-box-foreground). The hand says where Windows did not give the user's window
        the foreground."""
        command, before, after = step.command, step.before, step.after
        if command == "user" and after.get("userTook"):
            assert after["foreground"] == "user" or step.new_box, (
                f"the user's window took the foreground and {after['foreground']} took it back")
        if not step.activating and before and before["foreground"] == "user":
            assert after["foreground"] == "user" or step.new_box, (
                f"a route that does not activate took the foreground to {after['foreground']}")

    @holds("restore-without-raise", stage="running", wine=(WINE_SHOW_RAISES_OWNED_WINDOW,))
    def restore_without_raise(self, step):
        """rule: a form restored without the activation stays behind the user's window: the
        program does not bring its form into sight over that window on its own, where the
        user's next click would end it. Only shows of the application window: another
        program's show of the form itself may raise it (SW_SHOWNA puts a window on top). Only
        where the form is in sight after the step: a show of the hidden application window
        moves the hidden form up with it, out of sight. Only where the other program's call
        itself left the form beneath: inside that call Wine moves the owned form above the
        application window it shows, even where the call was to leave the Z order alone
        (WINE_SHOW_RAISES_OWNED_WINDOW). A new error box disables the form."""
        command, before, after = step.command, step.before, step.after
        form = after["form"]
        if (not step.activating and before and before["foreground"] == "user"
                and command.startswith("show app") and before.get("userOverForm")
                and not step.new_box and form and form["visible"] and not form["iconic"]):
            if not after.get("userOverFormAtCall"):
                if not after["userOverForm"]:
                    allowed_by(WINE_SHOW_RAISES_OWNED_WINDOW)
                return
            assert after["userOverForm"], (
                "a route that does not activate brought the form over the user's window")

    @holds("text-read-only", stage="running")
    def text_read_only(self, step):
        """rule: the text cannot be changed: keys that would type, delete, cut or paste leave
        it as it was (a slow notice may go on arriving meanwhile)."""
        if step.command == "type":
            assert text_kept(step.before, step.after, step.may_grow, step.loading), (
                f"keys changed the text from {step.before['text']!r} to {step.after['text']!r}")

    @holds("taskbar-click-brings-form-back", stage="way back")
    def taskbar_click_brings_form_back(self, clicks):
        """rule: one click on the taskbar button brings the form back in front with the
        keyboard in its text; from in front, the click minimises the program and a second
        brings it back."""
        after = clicks[0]
        assert after["did"] != "nobutton", "the program has no taskbar button to click"
        if after["did"] == "minimize":
            assert after["app"]["iconic"], "the taskbar click did not minimise the program"
            after = clicks[-1]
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

    # ---- rules -----------------------------------------------------------------------
    # No rule has a precondition that asks the program: what Hypothesis draws must not
    # depend on the program's answers, or a sequence run again would draw other steps and
    # Hypothesis would end the run as flaky. A rule that does not apply to the state the
    # program is in does nothing instead.
    #
    # Started minimised (7) and maximised (3) are the modes the program honours: drawn more
    # often (7, whose restores have the most routes, in a third of the starts), like the
    # routes that do not activate, where most faults were found.
    @initialize(mode=st.sampled_from([-1] + list(range(12)) + [7] * 6 + [3, 3]),
                # The large notice costs a load of seconds: drawn in one start of 17.
                notice=st.sampled_from(["present", "missing", "held", "slow"] * 4 + ["large"]),
                front=st.booleans(),
                at_once=st.sampled_from([None, None] + [f"show {window} {command}"
                                                        for window in ("form", "app")
                                                        for command in NON_ACTIVATING_SHOWS]))
    @recorded
    def start(self, mode, notice, front, at_once):
        # Some programs act on each new window as it appears (window managers, launchers):
        # the window's states before its first sight come only at the start, drawn here.
        self.perform(f"start {mode} {notice} {int(front)}")
        if at_once:
            self.act(at_once)

    def act(self, command, applies=True):
        """A step, where the program still runs and the step applies to its state."""
        if not self.ended and applies:
            self.perform(command)

    def looks(self, *keys):
        """The last answer's value under keys, None where the program has ended."""
        value = self.state
        for key in keys:
            value = (value or {}).get(key)
        return value

    @rule(window=st.sampled_from(["app", "form"]), command=st.sampled_from(range(12)))
    @recorded
    def show_window(self, window, command):
        self.act(f"show {window} {command}")

    # Hiding, which the program never does to a form in sight on its own, is a rule of its
    # own: Hypothesis leaves a random part of the rules out of each sequence, and hiding
    # drawn among the ShowWindow modes met the states that follow it too rarely.
    @rule(window=st.sampled_from(["app", "form"]), how=st.sampled_from(["show", "pos"]))
    @recorded
    def hide_window(self, window, how):
        self.act(f"show {window} 0" if how == "show" else f"pos {window} hide")

    @rule(window=st.sampled_from(["app", "form"]),
          command=st.sampled_from(NON_ACTIVATING_SHOWS))
    @recorded
    def show_window_without_activation(self, window, command):
        self.act(f"show {window} {command}")

    # Another program's SetWindowPos on the form: it moves, sizes, shows and hides it, and
    # puts it on top of every window and back, all without activating it.
    @rule(change=st.sampled_from(["move", "size", "show", "topmost", "notopmost"]))
    @recorded
    def set_window_pos(self, change):
        self.act(f"pos form {change}")

    # Another program's SetWindowPos moving or sizing the application window, which must
    # keep no size.
    @rule(change=st.sampled_from(["move", "size"]))
    @recorded
    def set_application_window_pos(self, change):
        self.act(f"pos app {change}")

    # Another program's calls on the error box: hidden, shown, moved by SetWindowPos, and
    # ShowWindow with each mode.
    @rule(command=st.sampled_from([f"pos box {change}" for change in ("hide", "show", "move")]
                                  + [f"show box {mode}" for mode in range(12)]))
    @recorded
    def box_window(self, command):
        self.act(command, applies=self.looks("box") is not None)

    # Another program (the taskbar) asks for the application window's thumbnail and live
    # preview, at any moment.
    @rule()
    @recorded
    def thumbnail(self):
        self.act("thumbnail")

    @rule(show=st.booleans())
    @recorded
    def show_owned_popups(self, show):
        self.act(f"ownedpopups {int(show)}")

    # WM_CLOSE from another program, to the form (as a task manager's "close window" does)
    # or to the error box.
    @rule(window=st.sampled_from(["form", "box"]))
    @recorded
    def close_message(self, window):
        self.act(f"close {window}", applies=window == "form" or self.looks("box") is not None)

    @rule(window=st.sampled_from(["app", "form", "popup"]))
    @recorded
    def set_foreground(self, window):
        self.act(f"foreground {window}")

    @rule(window=st.sampled_from(["app", "form"]),
          command=st.sampled_from(["minimize", "restore", "maximize"]))
    @recorded
    def system_command(self, window, command):
        self.act(f"syscommand {window} {command}")

    @rule(verb=st.sampled_from(["taskbar", "alttab", "user", "rewrite", "delete"]))
    @recorded
    def shell_user_or_file(self, verb):
        self.act(verb)

    @rule()
    @recorded
    def win_m(self):
        self.act("show app 6")  # every window with a button minimised, as SW_MINIMIZE does

    @rule()
    @recorded
    def win_shift_m(self):
        self.act("show app 4", applies=bool(self.looks("app", "iconic")))

    @rule()
    @recorded
    def win_d(self):
        if not self.ended:
            self.desktop_shown = not self.desktop_shown
        self.act("show app 7" if self.desktop_shown else "show app 4")

    # Shaking the user's window (Aero Shake) minimises every other window with a taskbar
    # button, and shaking it again restores them; neither activates them: the user's window,
    # taken by its caption, keeps the foreground.
    @rule()
    @recorded
    def aero_shake(self):
        if not self.ended:
            self.shaken = not self.shaken
        self.act("user")
        # Where Windows did not give the user's window the foreground, the hand said so and
        # there is no shake to follow.
        self.act("show app 7" if self.shaken else "show app 4",
                 applies=bool(self.looks("userTook")))

    # A real click on the program's button on the taskbar of Wine's desktop: Wine's shell,
    # beside the shell as Windows documents it (the taskbar rule).
    @rule()
    @recorded
    def wine_taskbar_button(self):
        self.act("barclick")

    @rule(verb=st.sampled_from(["pressout", "rightclick", "release", "keys", "type"]))
    @recorded
    def hand_in_the_text(self, verb):
        self.act(verb, applies=self.looks("form") is not None)

    # A right click in the text, then the left button released there with no left press:
    # only a left press in the text makes its release the click that ends the program.
    @rule()
    @recorded
    def right_press_then_a_release(self):
        self.act("rightclick", applies=self.looks("form") is not None)
        self.act("release", applies=self.looks("form") is not None)

    # The user's hand on the form: its caption dragged, its corner dragged, a double click
    # on its caption (maximise, or restore), its system menu by Alt+Space.
    # Another program opens the user's loops on the form, as a keyboard tool would: its
    # system menu, its keyboard move, its keyboard size; each left open until the user's
    # next step.
    @rule(verb=st.sampled_from(["sysmenu", "keymove", "keysize"]))
    @recorded
    def loop_from_outside(self, verb):
        self.act(verb, applies=self.looks("form") is not None)

    # The user gives up the menu or the move of the program in front with Escape: a system
    # menu opened from the keyboard closes into the bare menu mode, which shows nothing and
    # where the rules go on; a move or size goes back where it began.
    @rule()
    @recorded
    def escape(self):
        self.act("escape", applies=bool(self.looks("inMenu") or self.looks("inMoveSize"))
                 and self.looks("foreground") in PROGRAM)

    @rule(verb=st.sampled_from(["drag", "resize", "captiondouble", "altspace"]))
    @recorded
    def hand_on_the_form(self, verb):
        self.act(verb, applies=shows_notice(self.state) and self.looks("box") is None)

    # Two or three outside actions back to back, with no settling between them: the
    # program's own follow-ups of the first are still to come when the next arrives.
    @rule(actions=st.lists(st.sampled_from(BURST_ACTIONS), min_size=2, max_size=3))
    @recorded
    def burst(self, actions):
        self.act("burst " + ";".join(actions))

    # The ways to end the program, one rule for all: each sequence that ends is over, and
    # one rule among the others keeps sequences long enough to reach deep states.
    @rule(way=st.sampled_from(["click", "altf4", "endsession", "syscommand app close",
                               "syscommand form close"]))
    @recorded
    def an_ending(self, way):
        if way == "click":
            applies = self.looks("form") is not None
        elif way == "altf4":
            applies = self.looks("foreground") in PROGRAM + ("box",)
        else:
            applies = not way.endswith("close") or self.looks("box") is None
        self.act(way, applies=applies)

    # An end of the session that does not happen: another program said no.
    @rule()
    @recorded
    def end_of_session_cancelled(self):
        self.act("endsession 0")

    @rule(verb=st.sampled_from(["enter", "okclick", "okmessage"]))
    @recorded
    def answer_the_box(self, verb):
        self.act(verb, applies=self.looks("box") is not None and (
            verb != "enter" or self.looks("foreground") == "box"))

    @rule()
    @recorded
    def check_the_way_back(self):
        self.act("wayback")

    @recorded
    def teardown(self):
        try:
            if self.state is not None and not self.ended:
                self.await_notice()
                self.perform("wayback")
        finally:
            finish_hand()


def replay(path, quiet=False):
    """Runs a recorded sequence through the same model and checks; # starts a comment."""
    replay_steps([line.split("#")[0].strip() for line in Path(path).read_text().splitlines()],
                 quiet)


def replay_steps(commands, quiet=False):
    machine = NoticeWindow()
    try:
        for command in commands:
            # As in a drawn sequence, no step follows the program's end.
            if command and not machine.ended:
                if not quiet:
                    print(f"  {command}", flush=True)
                machine.perform(command)
        machine.await_notice()
    finally:
        finish_hand()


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
                        help="replay every known route: alone, or first with --fixed")
    parser.add_argument("--examples", type=int, default=8)
    parser.add_argument("--steps", type=int, default=10)
    parser.add_argument("--minutes", type=float)
    parser.add_argument("--replay")
    args = parser.parse_args()
    build = args.build.resolve()
    (build / "explore").mkdir(exist_ok=True)
    programs = private_copies(build)
    try:
        WINE.update(wine_facts(build, programs / "hand.exe"))
        HAND = Hand(build, programs / "hand.exe")
    except BaseException:
        shutil.rmtree(programs, ignore_errors=True)
        raise
    failure_file = build / "explore" / f"last-failure{LANE}.txt"
    try:
        if args.replay:
            replay(args.replay)
            print("The sequence passed.")
            return 0
        common = dict(deadline=None, stateful_step_count=args.steps,
                      suppress_health_check=list(HealthCheck), report_multiple_bugs=False)
        routes_only = args.routes and not args.fixed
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

        recoursed = 0  # sequences that took another course when run again, replayed

        def report(title):
            failure_file.write_text("\n".join(RECORD) + "\n")
            print(f"\n{title}, one step a line:")
            print("\n".join(f"  {line}" for line in RECORD))
            if FIRST_FAILURE_SEEN:
                print(f"The first failure seen:\n{FIRST_FAILURE_SEEN}")
                print(f"First found after {FIRST_FAILURE or 0:.0f} s, shrunk by "
                      f"{time.monotonic() - STARTED:.0f} s.")
            print(f"Replay it with: scripts/explore --replay {failure_file}"
                  f"{' --x86' if 'x86' in build.name else ''}", flush=True)

        def run(chosen):
            """One Hypothesis run; False where it was cut short by a sequence that took
            another course when run again, and passed when replayed as recorded."""
            nonlocal recoursed
            COURSES.clear()
            try:
                run_state_machine_as_test(counted, settings=chosen)
                return True
            except Flaky:
                if FIRST_FAILURE is not None:
                    report("The shortest failing sequence")
                    raise
                # Hypothesis draws the same steps again, but the program's answers may make
                # a rule do nothing the second time. No check failed; the sequence is
                # replayed as it was recorded, and passes only if every check holds there.
                # The course that diverged is the first one, which Hypothesis could not get
                # again: the one replayed. The second is shown beside it.
                second = list(RECORD)
                first = diverged_course(second) or second
                print("A sequence took another course when run again, with no check failed; "
                      "the second course was:\n" + "\n".join(f"    {step}" for step in second)
                      + "\nthe first course, replayed as recorded:", flush=True)
                replay_steps(first)
                recoursed += 1
                return False
            except HandError:
                raise
            except BaseException:
                report("The shortest failing sequence")
                raise

        try:
            if args.routes:
                print(f"Replayed {replay_known_routes()} known routes: no failure.",
                      flush=True)
            if batches:
                if not run(batches[0]) or sequences < args.examples:
                    print(f"The fixed set ran {sequences} of its {args.examples} sequences: "
                          f"a run cut short does not pass.", flush=True)
                    return 1
            elif not routes_only:
                # Runs of about a hundred sequences. Each run begins with Hypothesis's
                # simplest sequences, a start and nothing after it, and while it counts its
                # first tenth of valid sequences it tries each new start with no step first:
                # cheap where a test takes microseconds, a program start each here. Shorter
                # runs spent half their sequences on that. The last runs are cut to the time
                # left, at the pace measured so far: per sequence asked for, as Hypothesis
                # runs more sequences than it is asked for (those it throws away, those it
                # runs again).
                pace = 5.0  # seconds per sequence asked for, until measured
                asked = 0
                while (left := args.minutes * 60 - (time.monotonic() - started)) >= 5 * pace:
                    size = max(10, min(100, int(left / pace)))
                    run(settings(max_examples=size, database=database, **common))
                    asked += size
                    pace = (time.monotonic() - started) / asked
        except HandError as error:
            report(f"The hand failed ({error}); the steps so far")
            return 1
        if batches or routes_only:
            missing = coverage_report()
            for row, count in sorted(WINE_ALLOWED.items()):
                print(f"Allowed as Wine's ({row}): {count} steps.")
            if missing and args.routes:
                print(f"No step of these kinds ran: {', '.join(missing)}: the known routes do "
                      f"not pass.", flush=True)
                return 1
            if missing:
                # The known routes, which reach every kind, run on the 64-bit build only.
                print(f"Coverage not required of these sequences without the known routes; "
                      f"no step of these kinds ran: {', '.join(missing)}.", flush=True)
        if routes_only:
            return 0
        print(f"Explored {sequences} sequences, {NoticeWindow.steps} steps, in "
              f"{time.monotonic() - started:.0f} s ({build.name}): no failure; "
              f"{recoursed} took another course when run again, and passed replayed as "
              f"recorded.")
        return 0
    finally:
        HAND.close()
        shutil.rmtree(programs, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
