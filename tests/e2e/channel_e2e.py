#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program following a channel and a single stream against the
loopback YouTube, with what the user hears at each change:

1. A channel link while the channel has a scheduled stream: "Waiting for
   Loopback Channel to go live at HH:MM" once; when the stream begins (seen
   at the next look, 30 s later), "Reading the chat of Loopback live stream"
   and the chat; when it ends, "The stream has ended" and the wait again.
   Stop is heard. The next start offers the channel's link in the field,
   selected.
2. A video link given on the command line is started at once; when its
   stream ends, "The stream has ended" and the run ends by itself.
3. A channel whose page is hostile (40 MB, or broken JSON): one error line,
   heard once, however often it is tried again.

    channel_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh
(which give the program a private XDG_CONFIG_HOME).
"""

import os
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

CHANNEL_LINK = "https://www.youtube.com/@loopback/live"
KEPT_LINK = "https://www.youtube.com/@loopback"
LINES = ["first words", "second words"]
ENV = {"SDL_AUDIODRIVER": "dummy"}


def spoken_since(speech, after):
    return [text for _, text in speech.starts(after)]


def channel_run(program, speech):
    with e2e.Processes() as processes:
        origin = start_youtube(processes, "live-ends", ["--live-after", "3", "--scheduled"])
        began = time.time()
        app = e2e.start_program(processes, program, dict(ENV, ORLUNE_YOUTUBE_ORIGIN=origin))
        at.set_text(app.single_line_text(), CHANNEL_LINK)
        at.press(app.button("Start"))
        waiting = at.wait_until(
            lambda: [t for t in spoken_since(speech, began)
                     if t.startswith("Waiting for Loopback Channel to go live at ")], 15,
            what="the waiting line")[0]
        speech.wait_start("Reading the chat of Loopback live stream", began, 45)
        speech.wait_start("@ann: " + LINES[-1], began, 20)
        speech.wait_start("The stream has ended", began, 30)
        heard = spoken_since(speech, began)
        ended_at = heard.index("The stream has ended")
        speech.wait_start("Waiting for Loopback Channel to go live", began, 20)
        heard = spoken_since(speech, began)
        check(heard.count(waiting) == 1, f"the waiting line was not said once: {heard!r}")
        check(heard[ended_at + 1:ended_at + 2] == ["Waiting for Loopback Channel to go live"],
              f"no wait after the end: {heard!r}")
        check(not any("connection lost" in t for t in heard), f"a loss was heard: {heard!r}")
        log = e2e.log_lines(app.multi_line_text())
        for line in (waiting, "Reading the chat of Loopback live stream", "The stream has ended"):
            check("[System] " + line in log, f"{line!r} not in the log: {log!r}")
        check(at.enabled(app.button("Stop")), "the run ended with the stream of a channel")
        stopped = time.time()
        at.press(app.button("Stop"))
        speech.wait_start("Stopped", stopped, 10)
        e2e.wait_for_idle(app)
    # The next start offers the channel again, selected.
    with e2e.Processes() as processes:
        app = e2e.start_program(processes, program, ENV)
        field = app.single_line_text()
        at.wait_until(lambda: at.text_of(field) == KEPT_LINK, 10, what="the kept link")
        selection = field.queryText().getSelection(0)
        check((selection[0], selection[1]) == (0, len(KEPT_LINK)),
              f"the kept link is not selected: {selection!r}")


def video_run_from_the_command_line(program, speech):
    with e2e.Processes() as processes:
        origin = start_youtube(processes, "live-ends", ["--then-ended"])
        began = time.time()
        env = dict(os.environ, ORLUNE_YOUTUBE_ORIGIN=origin, **ENV)
        env.pop("NO_AT_BRIDGE", None)
        processes.start("orlune", [program, e2e.VIDEO_LINK], env=env)
        app = at.Application(os.path.basename(program))
        speech.wait_start("Reading the chat of Loopback live stream", began, 20)
        speech.wait_start("The stream has ended", began, 30)
        e2e.wait_for_idle(app, 10)
        heard = spoken_since(speech, began)
        check(heard[-1] == "The stream has ended", f"heard after the end: {heard!r}")


def hostile_channel_runs(program, speech):
    for page in ("malformed", "huge"):
        with e2e.Processes() as processes:
            origin = start_youtube(processes, "live", ["--channel-page", page])
            began = time.time()
            app = e2e.start_program(processes, program, dict(ENV, ORLUNE_YOUTUBE_ORIGIN=origin))
            at.set_text(app.single_line_text(), CHANNEL_LINK)
            at.press(app.button("Start"))
            first = at.wait_until(
                lambda: [t for t in spoken_since(speech, began)
                         if t.startswith("Chat reader error: ")], 20, what=page + " error")[0]
            time.sleep(12)  # past the next attempt, 10 s later
            heard = spoken_since(speech, began)
            errors = [t for t in heard if t.startswith("Chat reader error: ")]
            check(errors == [first], f"{page}: the error was not heard once: {heard!r}")
            check(len(first) < 200, f"{page}: a long error was read: {first!r}")
            at.press(app.button("Stop"))
            e2e.wait_for_idle(app)


def start_youtube(processes, scenario, extra):
    return e2e.start_fake_youtube(processes, [e2e.text_item("@ann", text) for text in LINES],
                                  scenario, timeout_ms=300, extra=extra)


def main():
    program = sys.argv[1]
    speech = e2e.Speech()
    channel_run(program, speech)
    video_run_from_the_command_line(program, speech)
    hostile_channel_runs(program, speech)


if __name__ == "__main__":
    e2e.run(main)
