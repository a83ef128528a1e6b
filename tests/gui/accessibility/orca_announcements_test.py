#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The screen reader itself, driven by real key presses through the program.

    orca_announcements_test.py PROGRAM [--explore]

Inside tests/support/run_gui.sh (a private display and session bus) it starts
a private Speech Dispatcher whose capture module writes down every text the
screen reader asks it to say, a window manager (so that new windows take the
focus as on a desktop), Orca, the fake YouTube server, the fake ZAVRO
aggregor and the real program with the remote engine. Then it presses keys
with XTest (xdotool) through the idle window, a run with the remote voice
chooser shown, the Options and Reading options dialogs, and compares what Orca said after each
key with the table ANNOUNCEMENTS: the words a person would check by ear.
At the end the program's way to the speech server is cut, and the Reading
options dialog is heard saying that the server is not running.
With --explore it prints what was said after each step instead of failing.
"""

import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ORLUNE_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(HERE))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import e2e_support as e2e  # noqa: E402  (needs the path above)
from e2e_support import atspi_driver as at, check  # noqa: E402

VOICES = ["Alice", "Bob", "Carol"]
CHAT = [("@ann", "hello from the stream"), ("@bob", "the last chat line")]
# The one output device that SDL's dummy driver lists.
DEVICE = "System audio output device"


class Say:
    """What Orca must say after a step: these parts in this order (each a
    name, a role or a value), and none of the phrases in `never`."""

    def __init__(self, *parts, never=()):
        self.parts = parts
        self.never = never


# step, keys pressed (xdotool names), what is heard. A step without keys
# only listens (for what follows the previous one); a "key" in double
# underscores sets up or checks the program instead (Session.special).
ANNOUNCEMENTS = [
    # Idle window: the first focus on the empty link field, its example as
    # the description, not as its text.
    ("window opens", [], Say("Orlune", "frame", "YouTube livestream link", "text",
                             "Example", "youtube", "watch", never=["https", "www"])),
    ("Tab to Start", ["Tab"], Say("Start", "push button")),
    ("Tab to Options (Stop is disabled)", ["Tab"], Say("Options", "push button")),
    # The button's description is a few words: chat waits while it is said.
    ("Tab to Reading, a short description", ["Tab"],
     Say("Reading", "push button", "Choose what is read and how", never=["Control+P"])),
    ("Tab to the log (the chooser is hidden)", ["Tab"], Say("Activity Log", "read only text")),
    ("Tab back to the link field", ["Tab"],
     Say("YouTube livestream link", "text", "Example", never=["text https"])),
    # Start with an empty link: the box's title is heard with its message.
    ("Enter on the empty link", ["Return"],
     Say("Invalid Stream Link", "Enter a YouTube livestream URL.", never=["alert Error"])),
    ("the box dismissed", ["Return"],
     Say("YouTube livestream link", "text", "Example", never=["text https"])),
    # Running with the remote engine: Stop has the focus, the chooser shows.
    ("link typed, Enter starts", ["__link__", "Return"], Say("Stop", "push button")),
    ("Tab to Reading, enabled while running", ["Tab"], Say("Reading", "push button")),
    ("Tab to the voice chooser", ["__voices__", "Tab"],
     Say("ZAVRO voice", "combo box", "Bob", never=["read only text"])),
    ("Down chooses the next voice", ["Down"], Say("Carol")),
    # The key's selection reached the program: the voice is saved.
    ("Up chooses it back", ["__saved Carol__", "Up"], Say("Bob")),
    ("Tab to the log", ["Tab"], Say("Activity Log", "read only text")),
    # The caret is at the end already; Control+Home leaves it first.
    ("Control+Home, Control+End read the last line", ["__chat__", "ctrl+Home", "ctrl+End"],
     Say("the last chat line", never=["blank"])),
    ("Tab to Clear log", ["Tab"], Say("Clear log", "push button")),
    ("Shift+Tab four times back to Stop", ["shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"],
     Say("Stop", "push button")),
    ("Enter stops, Start has the focus", ["Return"], Say("Start", "push button")),
    # The Options dialog: the first focus on the engine choice itself.
    ("Tab and Enter open Options", ["Tab", "Return"],
     Say("Options", "dialog", "Speech engine", "combo box", "ZAVRO",
         never=["read only text"])),
    # The value spoken from the first key in the engine's first (and only) stop.
    ("Up chooses Auto at once, the remote panel goes", ["Up"], Say("Auto")),
    # With Auto the device plays nothing on Linux: greyed, out of the tab order.
    ("Tab with Auto passes the greyed device", ["__remote panel hidden__", "Tab"],
     Say("Cancel", "push button", never=["Audio output device"])),
    ("Shift+Tab back to the engine", ["shift+Tab"], Say("Speech engine", "combo box", "Auto")),
    ("Down chooses ZAVRO again", ["Down"], Say("ZAVRO")),
    # Filled fields, first visit: name, role and text, never "... selected"
    # alone (a field selecting its text as it takes the focus is heard so).
    ("Tab to the URI field", ["Tab"],
     Say("ZAVRO aggregor URI", "text", "ws://127", never=["read only", "selected", "Example"])),
    ("Tab to the password field", ["Tab"],
     Say("ZAVRO password", "password text", never=["selected"])),
    ("Tab to the device", ["Tab"],
     Say("Audio output device", "combo box", DEVICE, never=["read only text"])),
    ("Tab to Cancel", ["Tab"], Say("Cancel", "push button")),
    ("Tab to OK", ["Tab"], Say("OK", "push button")),
    ("Tab back to the engine, one stop", ["Tab"],
     Say("Speech engine", "combo box", "ZAVRO", never=["read only text"])),
    # OK with an empty URI: the "Speech Error" box, title and message.
    ("URI emptied, OK", ["Tab", "ctrl+a", "BackSpace", "Return"],
     Say("Speech Error", "Enter a ZAVRO aggregor websocket URI.", never=["alert Error"])),
    # Empty now: its example follows.
    ("the box dismissed, back on the URI", ["Return"],
     Say("ZAVRO aggregor URI", "text", "Example: ws://username@host:7774")),
    ("Escape closes, Options has the focus", ["Escape"], Say("Options", "push button")),
    # The Reading options dialog: every control heard with its group, label,
    # role and state; the wait is usable once catching up is ticked.
    ("Tab to Reading", ["Tab"], Say("Reading", "push button")),
    ("Enter opens Reading options on its first list", ["Return"],
     Say("Reading options", "dialog", "Speech", "page tab", "After a pause, resume from",
         "combo box", "Where reading was paused")),
    ("Tab into the catching-up group", ["Tab"],
     Say("Catching up", "panel", "Skip lines when reading falls behind", "check box",
         "not checked")),
    ("Space ticks it", ["space"], Say("checked", never=["not checked"])),
    ("Tab to the wait, usable now", ["Tab"],
     Say("Seconds behind", "combo box", "30", never=["selected"])),
    ("Tab to keep Super Chats", ["Tab"],
     Say("Still read Super Chats and Stickers", "check box", "checked")),
    ("Tab to keep memberships", ["Tab"], Say("Still read memberships", "check box", "checked")),
    ("Tab into the clean-speech group", ["Tab"],
     Say("Clean speech", "panel", "Links", "combo box", "As written")),
    ("Tab to repeats", ["Tab"],
     Say("Say repeated emoji and characters once, with their count", "check box",
         "not checked")),
    ("Tab to custom emoji", ["Tab"], Say("Say custom emoji by name", "check box", "not checked")),
    ("Tab to the longest message", ["Tab"],
     Say("Longest spoken message in characters", "combo box", "No limit", never=["selected"])),
    ("Tab to names", ["Tab"], Say("Author names", "combo box", "Name and message")),
    ("Tab to Cancel", ["Tab"], Say("Cancel", "push button")),
    ("Tab to OK", ["Tab"], Say("OK", "push button")),
    ("Tab to the page tabs", ["Tab"], Say("Speech", "page tab")),
    ("Tab to the first list again", ["Tab"], Say("After a pause, resume from", "combo box")),
    ("Control+Page Down shows the next page", ["ctrl+Next"],
     Say("What gets read", "page tab", "Lines read", "panel", "Messages", "check box",
         "checked")),
    # Every kind unticked: OK names what to tick and puts the focus on it.
    ("Space unticks Messages", ["space"], Say("not checked")),
    ("Tab to Super Chats", ["Tab"], Say("Super Chats and Stickers", "check box", "checked")),
    ("Space unticks it", ["space"], Say("not checked")),
    ("Tab to Memberships", ["Tab"], Say("Memberships", "check box", "checked")),
    ("Space unticks it too", ["space"], Say("not checked")),
    ("Tab to the chat events", ["Tab"],
     Say("Raids, polls, pinned messages and chat modes", "check box", "checked")),
    ("Space unticks them", ["space"], Say("not checked")),
    ("Enter: the box says what to tick", ["Return"],
     Say("Reading Options Error", "Nothing would be read", "Tick at least one kind of line",
         never=["alert Error"])),
    ("the box dismissed, on Messages", ["Return"], Say("Messages", "check box", "not checked")),
    ("Tab on to the ignored authors", ["Tab"] * 9,
     Say("Ignored authors, one name or channel a line", "text")),
    ("Tab to the blocked words", ["Tab"], Say("Blocked words, one a line", "text")),
    # The Global keys page, reached from the page tab: the text field above
    # keeps Control+Page Down for itself.
    ("Tab to the page tab, Control+Page Down to Global keys", ["Tab"] * 3 + ["ctrl+Next"],
     Say("Global keys", "page tab")),
    # The page's introduction is the switch's description: said after it,
    # never in place of its name.
    ("Tab to the switch, on", ["Tab"],
     Say("Use global keys", "check box", "checked", "Keys that work in every program",
         never=["not checked", "browser"])),
    # Filled fields, as on the Options dialog: name, role and key at the first
    # visit, never "... selected" alone, and no example repeating the key.
    ("Tab to the pause key", ["Tab"],
     Say("Pause or resume reading", "text", "Ctrl+Alt+Shift+P", never=["selected", "Example"])),
    ("Tab to the skip key", ["Tab"],
     Say("Skip the current line", "text", "Ctrl+Alt+Shift+N", never=["selected", "Example"])),
    ("Tab to the repeat key", ["Tab"],
     Say("Repeat the last line", "text", "Ctrl+Alt+Shift+L", never=["selected", "Example"])),
    ("Tab to the newest key", ["Tab"],
     Say("Read the newest line", "text", "Ctrl+Alt+Shift+E", never=["selected", "Example"])),
    ("Tab to the waiting key", ["Tab"],
     Say("Say how many lines wait", "text", "Ctrl+Alt+Shift+W", never=["selected", "Example"])),
    ("Tab to the start key", ["Tab"],
     Say("Start or stop", "text", "Ctrl+Alt+Shift+S", never=["selected", "Example"])),
    # The Voice page, its lists from the private speech server; with no voice
    # chosen Variant has nothing to offer: greyed, out of the tab order.
    ("Control+Page Down to Voice", ["ctrl+Next"],
     Say("Voice", "page tab", "Output module", "combo box", "Server default",
         never=["not running"])),
    ("Tab to the voice", ["Tab"], Say("Voice", "combo box", "Server default")),
    ("Tab to the rate, past the greyed variant", ["Tab"],
     Say("Rate", "combo box", "Server default")),
    # One key from the default is one step, not the end of the range.
    ("Down on the rate: one step up", ["Down"], Say("10", never=["-100", "100"])),
    ("Up: back to the default", ["Up"], Say("Server default")),
    ("Tab to the pitch", ["Tab"], Say("Pitch", "combo box", "Server default")),
    ("Tab to the volume", ["Tab"], Say("Volume", "combo box", "Server default")),
    ("Tab to Test voice", ["Tab"], Say("Test voice", "push button")),
    ("Escape discards, Reading has the focus", ["Escape"], Say("Reading", "push button")),
    # The program's speech server address leads nowhere now (Orca keeps its
    # own): the Voice page's module list says why it lists nothing.
    ("no speech server, Enter opens Reading options again", ["__speech server gone__", "Return"],
     Say("Reading options", "dialog", "Speech", "page tab", "After a pause, resume from")),
    ("Control+Page Down to What gets read", ["ctrl+Next"],
     Say("What gets read", "page tab", "Messages", "check box", "checked")),
    ("Control+Page Down to Global keys, on the switch", ["ctrl+Next"],
     Say("Global keys", "page tab", "Use global keys", "check box", "checked",
         "Keys that work in every program")),
    ("Control+Page Down to Voice: the module list says the server is not running", ["ctrl+Next"],
     Say("Voice", "page tab", "Output module", "combo box", "Server default",
         "The speech server", "is not running", never=["cannot reach", "no such file"])),
    ("Escape discards again", ["Escape"], Say("Reading", "push button")),
    # Local speech with no server: Start, chat comes, and the failure is a
    # box heard at once, in the log's own words.
    ("Shift+Tab and Enter open Options", ["shift+Tab", "Return"],
     Say("Options", "dialog", "Speech engine", "combo box", "ZAVRO")),
    ("Up chooses Auto", ["Up"], Say("Auto")),
    ("Tab twice to OK, Enter saves", ["__remote panel hidden__", "Tab", "Tab", "Return"],
     Say("Options", "push button")),
    ("Shift+Tab to Start, Enter: the box says the server is not running",
     ["shift+Tab", "Return"],
     Say("Speech Error", "The speech server", "is not running", "Chat is still shown in the log",
         never=["alert Error"]), 20.0),
    ("the box dismissed", ["Return"], Say("Stop", "push button")),
    ("Tab and Enter open Reading options", ["Tab", "Return"],
     Say("Reading options", "dialog", "Speech", "page tab")),
    ("Control+Page Down three times to Voice", ["ctrl+Next"] * 3,
     Say("Voice", "page tab", "is not running")),
    ("Tab five times to Test voice", ["Tab"] * 5, Say("Test voice", "push button")),
    ("Space: the box says the test could not be spoken", ["space"],
     Say("Speech Error", "The voice test could not be spoken", "is not running",
         never=["alert Error"])),
    ("the box dismissed, back on Test voice", ["Return"], Say("Test voice", "push button")),
]


def normalized(text):
    return " ".join(text.replace(".", " ").split()).lower()


def heard(said, say):
    """Whether the texts said hold every part of `say`, in order, and none of its
    `never` phrases; the reason when they do not."""
    text = normalized(" ".join(said))
    position = 0
    for part in say.parts:
        found = text.find(normalized(part), position)
        if found < 0:
            return False, f"{part!r} not heard (in order)"
        position = found + len(normalized(part))
    for phrase in say.never:
        if normalized(phrase) in text:
            return False, f"{phrase!r} heard"
    return True, ""


class Capture:
    """The texts Orca asked the speech server to say, one a line, in order."""

    def __init__(self, path):
        self.path = path
        self.mark = 0

    def lines(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def since_mark(self):
        return self.lines()[self.mark:]

    def set_mark(self):
        self.mark = len(self.lines())

    def wait_quiet(self, quiet=0.4, timeout=5.0):
        """Waits until nothing new has been said for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        count, since = len(self.lines()), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = len(self.lines())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return


def start_speech_server(processes, folder):
    """A private Speech Dispatcher: Orca's texts go to one capture file, every
    other client's to another. Its environment for clients."""
    conf = os.path.join(folder, "speechd")
    os.makedirs(os.path.join(conf, "modules"))
    captures = {name: os.path.join(folder, f"said-by-{name}.txt") for name in ("orca", "other")}
    for name, path in captures.items():
        open(path, "w").close()
        with open(os.path.join(conf, "modules", f"cap_{name}.conf"), "w") as f:
            # sd_generic puts the text, its single quotes escaped, in place of $DATA.
            f.write(f"GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '{path}'\"\n"
                    'GenericLanguage "en" "en" "utf-8"\n'
                    f'AddVoice "en" "MALE1" "cap_{name}"\n'
                    f'DefaultVoice "cap_{name}"\n')
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write('AudioOutputMethod "alsa"\nLogLevel 3\n'
                'AddModule "cap_orca" "sd_generic" "cap_orca.conf"\n'
                'AddModule "cap_other" "sd_generic" "cap_other.conf"\n'
                'DefaultModule "cap_other"\n'
                # Client patterns match the lower-cased client name.
                'BeginClient "*:orca:*"\nDefaultModule "cap_orca"\nEndClient\n')
    socket = os.path.join(folder, "run", "speechd.sock")
    log_dir = os.path.join(folder, "speechd-log")
    os.makedirs(log_dir)
    # In the foreground, so that it ends with the other children.
    processes.start("speechd", ["speech-dispatcher", "-s", "-C", conf, "-c", "unix_socket",
                                "-S", socket, "-t", "0", "-L", log_dir,
                                "-P", os.path.join(folder, "speechd.pid")])
    at.wait_until(lambda: os.path.exists(socket), 10, what="the speech server's socket")
    return {"SPEECHD_ADDRESS": "unix_socket:" + socket}, captures


def private_home(folder):
    home = os.path.join(folder, "home")
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
           "XDG_CACHE_HOME": os.path.join(home, ".cache"),
           "XDG_RUNTIME_DIR": os.path.join(folder, "run")}
    for path in env.values():
        os.makedirs(path, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    return env


def write_settings(config, port):
    folder = os.path.join(config, "orlune")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"engine": "zavro", "voice": "", "output_device": "Default", "rate": 0,
                   "pitch": 0, "volume": 100, "zavro_uri": f"ws://127.0.0.1:{port}/tts",
                   "zavro_voice": "Bob"}, f)
    return path


def start_aggregor(processes, folder):
    script = os.path.join(SOURCE_DIR, "tests", "support", "wav_aggregor.py")
    child = processes.start("aggregor", ["/usr/bin/python3", script, "--port", "0", "--log",
                                         os.path.join(folder, "aggregor.log"),
                                         "--voices", json.dumps(VOICES), "--tone-ms", "50"],
                            stdout=subprocess.PIPE)
    line = child.stdout.readline().decode().strip()
    if not line.startswith("PORT "):
        raise RuntimeError("the fake aggregor did not start: " + line)
    return int(line.split()[1])


class Session:
    """The running desktop: key presses, the program's tree and Orca's words."""

    def __init__(self, app, capture, settings_path, speech_link, explore):
        self.app = app
        self.speech_link = speech_link
        self.settings_path = settings_path
        self.capture = capture
        self.explore = explore
        self.failures = []
        self.timings = []

    def chooser(self):
        return self.app.find(lambda n: n.getRoleName() == "combo box" and n.name == "ZAVRO voice",
                             "the voice chooser")

    def special(self, key):
        """Steps that wait for the program rather than press a key."""
        if key == "__link__":
            at.set_text(self.app.single_line_text(), e2e.VIDEO_LINK)
        elif key == "__voices__":
            at.wait_until(lambda: at.enabled(self.chooser()), 15, what="the voices shown")
        elif key.startswith("__saved "):
            voice = key[len("__saved "):-2]
            at.wait_until(lambda: f'"zavro_voice": "{voice}"' in open(self.settings_path).read(),
                          5, what=f"the voice {voice} saved")
        elif key == "__remote panel hidden__":
            uri = self.app.find(lambda n: n.name == "ZAVRO aggregor URI"
                                and n.getRoleName() == "text", "the URI field")
            at.wait_until(lambda: not at.showing(uri), 5, what="the remote panel hidden")
        elif key == "__speech server gone__":
            os.remove(self.speech_link)
        elif key == "__chat__":
            log = self.app.multi_line_text()
            at.wait_until(lambda: e2e.log_lines(log)[-1:] and
                          e2e.log_lines(log)[-1].endswith(CHAT[-1][1]), 15,
                          what="the last chat line in the log")
        return key.startswith("__")

    def step(self, name, keys, say, timeout=10.0):
        if keys:  # a step without keys hears what followed the previous mark
            self.capture.wait_quiet()
            self.capture.set_mark()
        started = time.monotonic()
        for key in keys:
            if not self.special(key):
                subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
                started = time.monotonic()
        deadline = started + timeout
        ok, reason = heard(self.capture.since_mark(), say)
        while not ok and time.monotonic() < deadline:
            time.sleep(0.05)
            ok, reason = heard(self.capture.since_mark(), say)
        elapsed = time.monotonic() - started
        if ok:
            # What follows at once belongs to this step too (a "never" may come late).
            self.capture.wait_quiet(quiet=0.3, timeout=2.0)
            ok, reason = heard(self.capture.since_mark(), say)
        said = self.capture.since_mark()
        self.timings.append((name, elapsed))
        if self.explore:
            print(f"--- {name}: {'ok' if ok else reason} after {elapsed:.2f} s\n    {said!r}")
        elif not ok:
            self.failures.append(f"{name}: {reason}; heard {said!r}")


def main():
    program = sys.argv[1]
    explore = "--explore" in sys.argv[2:]
    with e2e.Processes() as processes:
        folder = processes.folder
        env = private_home(folder)
        os.environ.update(env)
        speech_env, captures = start_speech_server(processes, folder)
        os.environ.update(speech_env)
        processes.start("openbox", ["openbox", "--sm-disable"])
        # ORLUNE_ORCA_DEBUG_FILE: where Orca writes down what it computed for
        # each event, to learn why it says what it says.
        debug_file = os.environ.get("ORLUNE_ORCA_DEBUG_FILE")
        orca = e2e.PrivateOrca(processes, debug_file)
        capture = Capture(captures["orca"])
        at.wait_until(lambda: any("screen reader on" in normalized(line)
                                  for line in capture.lines()), 30,
                      what="Orca saying it is on")

        port = start_aggregor(processes, folder)
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item(author, text) for author, text in CHAT])
        settings_path = write_settings(env["XDG_CONFIG_HOME"], port)
        capture.wait_quiet()
        capture.set_mark()
        # The program reaches the speech server through a link of its own, so
        # that removing the link takes the server away from it alone.
        speech_link = os.path.join(folder, "run", "orlune-speechd.sock")
        os.symlink(speech_env["SPEECHD_ADDRESS"].split(":", 1)[1], speech_link)
        app = e2e.start_program(processes, program, {
            "ORLUNE_YOUTUBE_ORIGIN": origin, "SDL_AUDIODRIVER": "dummy",
            "SPEECHD_ADDRESS": "unix_socket:" + speech_link})

        session = Session(app, capture, settings_path, speech_link, explore)
        started = time.monotonic()
        for name, keys, say, *timeout in ANNOUNCEMENTS:
            session.step(name, keys, say, *timeout)
            if session.failures and not explore:
                break  # what follows a missed focus says nothing sound
        total = time.monotonic() - started
        slowest = max(session.timings, key=lambda t: t[1])
        print(f"{len(session.timings)} steps in {total:.1f} s; slowest announcement "
              f"{slowest[1]:.2f} s ({slowest[0]})")
        check(not session.failures, "\n".join(session.failures))
        orca.check_beside()


if __name__ == "__main__":
    e2e.run(main)
