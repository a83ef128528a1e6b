# SPDX-License-Identifier: MIT
"""Shared pieces of the end-to-end tests: the real program and its peers as
child processes, chat items for the fake YouTube server, and small checks.

Run with Debian's /usr/bin/python3 inside tests/support/run_gui.sh (a display
and a session bus, on which the accessibility bus starts on demand).
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ORLUNE_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))

import atspi_driver  # noqa: E402  (needs the path above)

VIDEO_LINK = "https://www.youtube.com/watch?v=AbCdEfGhI_-"


# What Orlune says of its run (spoken ahead of the chat, and logged behind
# "[System] "): the stream it reads, a wait, a lost or restored connection,
# an ended stream, a stop, a pause that holds.
STATE_LINE_STARTS = ("Reading the chat of ", "Waiting for ", "The stream has ended",
                     "Chat connection ", "Chat reader error: ", "Stopped", "Reading is paused")


def is_state_line(text):
    return text.startswith(STATE_LINE_STARTS)


def without_state_lines(texts):
    return [text for text in texts if not is_state_line(text)]


def text_item(author, text):
    """One ordinary chat message as the live-chat endpoint sends it; the
    fake server gives it a fresh id and time whenever it serves it."""
    return {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
        "message": {"runs": [{"text": text}]},
        "authorName": {"simpleText": author}, "id": "scripted",
        "timestampUsec": "1700000000000000", "authorExternalChannelId": "UCe2e"}}}}


class Processes:
    """Child processes stopped (TERM, then KILL) in reverse order at the end."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orlune-e2e-")
        self._children = []

    def start(self, name, argv, env=None, stdout=None):
        out = stdout if stdout is not None else open(os.path.join(self.folder, name + ".out"), "w")
        err = open(os.path.join(self.folder, name + ".err"), "w")
        child = subprocess.Popen(argv, env=env, stdout=out, stderr=err)
        self._children.append((name, child))
        return child

    def output_of(self, name):
        parts = []
        for suffix in (".out", ".err"):
            path = os.path.join(self.folder, name + suffix)
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    parts.append(f.read())
        return "".join(parts)

    def stop_all(self):
        for _, child in reversed(self._children):
            if child.poll() is None:
                child.terminate()
        for _, child in reversed(self._children):
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop_all()
        return False


def start_fake_youtube(processes, actions, scenario="live", timeout_ms=1000, extra=()):
    """Starts the fake YouTube server with the given chat actions (and the
    server's `extra` options); its origin."""
    items = os.path.join(processes.folder, "items.json")
    with open(items, "w", encoding="utf-8") as f:
        json.dump(actions, f)
    script = os.path.join(SOURCE_DIR, "tests", "adapters", "youtube", "fake_youtube_server.py")
    child = processes.start("youtube", ["/usr/bin/python3", script, "--port", "0", "--scenario",
                                        scenario, "--items", items, "--timeout-ms",
                                        str(timeout_ms), *extra], stdout=subprocess.PIPE)
    line = child.stdout.readline().decode().strip()
    if not line.startswith("PORT "):
        raise RuntimeError("the fake YouTube server did not start: " + line)
    return "http://127.0.0.1:" + line.split()[1]


def start_program(processes, program, extra_env):
    """Starts the real program with the accessibility bridge on; its tree."""
    env = dict(os.environ)
    env.pop("NO_AT_BRIDGE", None)
    env.update(extra_env)
    child = processes.start("orlune", [program], env=env)
    try:
        return atspi_driver.Application(os.path.basename(program))
    except atspi_driver.DriverError as error:
        status = child.poll()
        state = "is still running" if status is None else f"exited with status {status}"
        raise atspi_driver.DriverError(
            f"{error}; the program {state}; its output: {processes.output_of('orlune')!r}")


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n") for line in f]


def log_lines(log_control):
    return [line for line in atspi_driver.text_of(log_control).splitlines() if line]


def wait_for_idle(app, timeout=10.0):
    start = app.button("Start")
    stop = app.button("Stop")
    link = app.single_line_text()
    atspi_driver.wait_until(lambda: atspi_driver.enabled(start) and atspi_driver.enabled(link)
                            and not atspi_driver.enabled(stop), timeout, what="the idle window")


def speech_records(path, kind):
    """(unix time, text) of each "start" or "end" record of a capture file of
    tests/support/run_speechd_clients.sh."""
    found = []
    for line in read_lines(path):
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] == kind:
            found.append((float(parts[1]), parts[2]))
    return found


# "[Mon Dec 21 09:00:30 2026 : 13847] speechd:    Cancel received from fd 18."
_SERVER_LOG_TIME = re.compile(r"^\[(\w{3} \w{3} +\d+ [\d:]+ \d{4}) : (\d+)\] speechd: +(.*)$")
_CLIENT_ADDED = re.compile(r"^Adding client on fd (\d+)")
_CLIENT_NAMED = re.compile(r'^Updating client specific settings "?([^" ]*)"? against')
_FROM_FD = re.compile(r"from fd (\d+)")


def server_events(log_path, text, client=None):
    """Unix times of the Speech Dispatcher log lines (its own log, in local
    time to the microsecond) that start with `text`, e.g. "Cancel received";
    with `client`, only those from a client whose name holds it ("orlune")."""
    times = []
    names = {}  # fd: the name of the client on it now
    added = None
    for line in read_lines(log_path):
        match = _SERVER_LOG_TIME.match(line)
        if not match:
            continue
        said = match.group(3)
        if found := _CLIENT_ADDED.match(said):
            added = found.group(1)
        elif (found := _CLIENT_NAMED.match(said)) and added is not None:
            names[added] = found.group(1)
        elif said.startswith(text):
            fd = _FROM_FD.search(said)
            if client is not None and (fd is None or client not in names.get(fd.group(1), "")):
                continue
            stamp = time.mktime(time.strptime(match.group(1), "%a %b %d %H:%M:%S %Y"))
            times.append(stamp + int(match.group(2)) / 1_000_000)
    return times


class Speech:
    """What the program asked of the speech server of
    tests/support/run_speechd_clients.sh, read from its capture and its log."""

    def __init__(self):
        self.capture = os.environ["ORLUNE_CAPTURE_CHAT"]
        self.log = os.environ["ORLUNE_SPEECHD_LOG"]

    def starts(self, after=0.0):
        return [(t, text) for t, text in speech_records(self.capture, "start") if t > after]

    def ends(self):
        return speech_records(self.capture, "end")

    def ended(self, text):
        return any(said == text for _, said in self.ends())

    def cancels(self, after):
        return [t for t in server_events(self.log, "Cancel received", ":orlune:") if t > after]

    def wait_start(self, text, after, timeout=10.0):
        """The time `text` started after `after`."""
        return atspi_driver.wait_until(
            lambda: [t for t, said in self.starts(after) if said == text], timeout,
            what=f"{text!r} spoken", step=0.01)[0]

    def wait_end(self, text, timeout=10.0):
        return atspi_driver.wait_until(
            lambda: [t for t, said in self.ends() if said == text], timeout,
            what=f"{text!r} spoken to its end", step=0.01)[0]

    def wait_cancel(self, after, timeout=5.0):
        return atspi_driver.wait_until(lambda: self.cancels(after), timeout,
                                       what="speech cut at the server", step=0.01)[0]

    def chat_started(self, after, author="@ann"):
        return [text for _, text in self.starts(after) if text.startswith(author + ": ")]


class PrivateOrca:
    """The system's Orca for this test's private session, started through
    tests/support/private_orca.py so that it runs beside any other Orca of
    the user and stops none. A stand-in process named `orca` (what Debian's
    `orca --replace` looks for and kills) runs beside it: `check_beside()`
    fails the test if anything of this run touched it."""

    def __init__(self, processes, debug_file=None):
        stand_in = os.path.join(processes.folder, "orca")
        os.symlink("/bin/sleep", stand_in)  # the process takes the link's name
        self._stand_in = processes.start("orca-stand-in", [stand_in, "3600"])
        atspi_driver.wait_until(lambda: _process_name(self._stand_in.pid) == "orca", 5,
                                what="the stand-in named orca")
        script = os.path.join(SOURCE_DIR, "tests", "support", "private_orca.py")
        argv = ["/usr/bin/python3", script]
        if debug_file:
            argv.append("--debug-file=" + debug_file)
        self.child = processes.start("orca", argv)

    def check_beside(self):
        check(self.child.poll() is None, "the test's Orca ended early")
        check(self._stand_in.poll() is None and _process_name(self._stand_in.pid) == "orca",
              "the other process named orca was stopped")
        check(_process_name(self.child.pid) != "orca",
              "the test's Orca is named orca, where a --replace would find it")


def _process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return None


class OtherWindow:
    """tests/e2e/other_x_window.py as a child process: another program's window
    holding the focus (and keys it grabs first)."""

    def __init__(self, processes, name="other", grabs=()):
        script = os.path.join(HERE, "other_x_window.py")
        argv = ["/usr/bin/python3", script]
        for chord in grabs:
            argv += ["--grab", chord]
        self._output = os.path.join(processes.folder, name + ".out")
        self._child = processes.start(name, argv)
        ready = atspi_driver.wait_until(lambda: [line for line in read_lines(self._output)
                                                 if line.startswith("READY ")], 10,
                                        what="the other window")
        self.window = ready[0].split()[1]
        self.grabbed = [line.split()[1] for line in read_lines(self._output)
                        if line.startswith("GRABBED ")]

    def keys(self):
        """(kind, keysym name, unix time) of each key that reached the window."""
        found = []
        for line in read_lines(self._output):
            parts = line.split()
            if len(parts) == 4 and parts[0] == "KEY":
                found.append((parts[1], parts[2], float(parts[3])))
        return found

    def has_focus(self):
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
        return focus.stdout.strip() == self.window

    def take_focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True, timeout=10)
        check(self.has_focus(), "the other window did not get the focus")

    def press(self, keys):
        """Presses `keys` ("ctrl+alt+shift+p", "Control_L") through XTest, with
        no delay between the events of a chord, once the window has the
        focus. Returns when this window got the last event it receives before
        the chord's own key (the last modifier's press; for a lone key, its
        release), the time the key itself went out to within a millisecond."""
        check(self.has_focus(), "the focus is not on the other window but on "
              + subprocess.run(["xdotool", "getwindowfocus", "getwindowname"],
                               capture_output=True, text=True).stdout.strip())
        before = len(self.keys())
        subprocess.run(["xdotool", "key", "--delay", "0", keys], check=True, timeout=10)
        *modifiers, key = keys.split("+")
        if modifiers:
            wanted = lambda kind, name: kind == "press" and name in MODIFIER_KEYS[modifiers[-1]]
        else:
            wanted = lambda kind, name: kind == "release" and name == key
        got = atspi_driver.wait_until(
            lambda: [t for kind, name, t in self.keys()[before:] if wanted(kind, name)], 5,
            what=f"{keys} reaching the other window", step=0.01)
        return got[-1]


MODIFIER_KEYS = {"ctrl": ("Control_L", "Control_R"), "alt": ("Alt_L", "Alt_R", "Meta_L"),
                 "shift": ("Shift_L", "Shift_R")}


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(main):
    """Runs a test's main and turns its outcome into the exit status."""
    started = time.monotonic()
    try:
        main()
    except Exception as error:  # every failure, with what the program said
        print(f"FAILED: {error}", file=sys.stderr)
        raise
    print(f"passed in {time.monotonic() - started:.1f} s")
