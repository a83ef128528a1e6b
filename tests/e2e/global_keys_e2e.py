#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program's global keys, pressed through XTest while another
program's window has the focus: pause cuts the chat line being spoken and
says "Paused", nothing is read while paused, the waiting count is said,
resume reads the cut line again; skip, read newest and repeat cut the line
being spoken; the start/stop key ends the run and starts one, and the focus
stays in the other program throughout. Prints how long a key takes to reach
the speech server. Then a key another program grabbed first is named in
the activity log, and the other keys still work.

    global_keys_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh
(each text takes 0.25 s plus 0.06 s a character: a chat line here about 3.6 s).
"""

import os
import statistics
import subprocess
import sys
import time

import pyatspi

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

MESSAGES = [f"message {n} of the stream, long enough to be cut off" for n in range(1, 9)]
SPOKEN = ["@ann: " + text for text in MESSAGES]
# The figure printed is the point; this bound only catches a key that is
# handled late or not at all, even on a loaded machine.
LATENCY_BOUND_S = 1.0


def chat_lines_in_log(log):
    return [line for line in e2e.log_lines(log) if "@ann: " in line]


def main():
    program = sys.argv[1]
    speech = e2e.Speech()
    env = {"SDL_AUDIODRIVER": "dummy"}
    delays = []  # key to its first effect at the speech server, in seconds
    answers = []  # key to the start of the answer it is given ("Paused"...)

    def measured(pressed, effect):
        delays.append(effect - pressed)

    def answered(pressed, text):
        answers.append(speech.wait_start(text, pressed) - pressed)

    with e2e.Processes() as processes:
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text) for text in MESSAGES], "live", timeout_ms=300)
        app = e2e.start_program(processes, program, {**env, "ORLUNE_YOUTUBE_ORIGIN": origin})
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))
        # Start moves the focus to Stop in the program's window; then the
        # user goes on in another program.
        other = e2e.OtherWindow(processes)
        at.wait_until(lambda: at.enabled(app.button("Stop")), 10, what="the running window")
        time.sleep(0.3)
        other.take_focus()

        speech.wait_start(SPOKEN[0], 0.0, 30)
        time.sleep(0.5)
        # Pause: the line is cut and "Paused" said.
        pressed = other.press("ctrl+alt+shift+p")
        measured(pressed, speech.wait_cancel(pressed))
        answered(pressed, "Paused")
        check(not speech.ended(SPOKEN[0]), "the pause did not cut the line being spoken")
        paused_at = pressed

        # Nothing is read while paused, though every line has come meanwhile.
        at.wait_until(lambda: len(chat_lines_in_log(log)) >= len(MESSAGES), 15,
                      what="every chat line in the log")
        time.sleep(1.0)
        check(speech.chat_started(paused_at) == [],
              f"read while paused: {speech.chat_started(paused_at)!r}")
        # The waiting count: the cut line waits again with all the others.
        pressed = other.press("ctrl+alt+shift+w")
        waiting = f"{len(MESSAGES)} waiting"
        measured(pressed, speech.wait_start(waiting, pressed))
        answered(pressed, waiting)
        time.sleep(1.0)
        check(speech.chat_started(paused_at) == [],
              f"read while paused: {speech.chat_started(paused_at)!r}")

        # Resume: "Resumed", then the line the pause cut, from its start.
        pressed = other.press("ctrl+alt+shift+p")
        measured(pressed, speech.wait_start("Resumed", pressed))
        answered(pressed, "Resumed")
        speech.wait_start(SPOKEN[0], pressed, 3)
        time.sleep(0.5)

        # Skip: cut, "Skipped", then the next line.
        pressed = other.press("ctrl+alt+shift+n")
        measured(pressed, speech.wait_cancel(pressed))
        answered(pressed, "Skipped")
        speech.wait_start(SPOKEN[1], pressed, 3)
        check(speech.chat_started(pressed) == [SPOKEN[1]],
              f"after the skip: {speech.chat_started(pressed)!r}")
        time.sleep(0.5)

        # Read newest: the last line comes now, ahead of those before it.
        pressed = other.press("ctrl+alt+shift+e")
        measured(pressed, speech.wait_cancel(pressed))
        speech.wait_start(SPOKEN[-1], pressed, 3)
        check(speech.chat_started(pressed) == [SPOKEN[-1]],
              f"after read newest: {speech.chat_started(pressed)!r}")
        time.sleep(0.5)

        # Repeat: the line being spoken starts again.
        pressed = other.press("ctrl+alt+shift+l")
        measured(pressed, speech.wait_cancel(pressed))
        speech.wait_start(SPOKEN[-1], pressed, 3)
        time.sleep(0.5)

        # Start/stop: the run ends and speech with it.
        pressed = other.press("ctrl+alt+shift+s")
        measured(pressed, speech.wait_cancel(pressed))
        e2e.wait_for_idle(app)
        time.sleep(1.0)
        check(speech.chat_started(pressed) == [],
              f"read after the run stopped: {speech.chat_started(pressed)!r}")
        check(not speech.ended(SPOKEN[0]), f"{SPOKEN[0]!r} was spoken to its end")
        # The same key starts a run, and neither start nor stop takes the focus.
        other.press("ctrl+alt+shift+s")
        at.wait_until(lambda: at.enabled(app.button("Stop")), 10, what="a run started by the key")
        time.sleep(0.5)
        check(other.has_focus(), "a run started by the key took the focus")
        other.press("ctrl+alt+shift+s")
        e2e.wait_for_idle(app)

        # Every chord went to the grabs: the focused window saw only modifiers.
        letters = [name for _, name, _ in other.keys() if len(name) == 1]
        check(letters == [], f"keys that reached the focused window: {letters!r}")
        check(other.has_focus(), "the focus left the other window")
        # Back in the program's window, the focus is where the run's end put it.
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orlune$",
                        "windowfocus", "--sync"], check=True, timeout=10)
        start = app.button("Start")
        at.wait_until(lambda: at.has_state(start, pyatspi.STATE_FOCUSED), 5,
                      what="the focus on Start once the window is active again")

    ms = [d * 1000 for d in delays]
    print(f"global key to speech server: median {statistics.median(ms):.1f} ms, "
          f"max {max(ms):.1f} ms (target < 50 ms) over {len(ms)} presses: "
          + ", ".join(f"{d:.1f}" for d in ms))
    ms = [d * 1000 for d in answers]
    print(f"global key to the start of its spoken answer: median {statistics.median(ms):.1f} ms, "
          f"max {max(ms):.1f} ms (Paused, N waiting, Resumed, Skipped: "
          + ", ".join(f"{d:.1f}" for d in ms) + ")")
    check(max(delays) < LATENCY_BOUND_S, f"a key took {max(delays):.2f} s")

    # A key another program holds already: said once in the log; the others work.
    # (Without the link the run above kept, so that the field starts empty.)
    kept = os.path.join(os.environ["XDG_CONFIG_HOME"], "orlune", "stream.json")
    check(os.path.exists(kept), "the run's link was not kept")
    os.remove(kept)
    with e2e.Processes() as processes:
        other = e2e.OtherWindow(processes, "grabber", grabs=["ctrl+alt+shift+p"])
        check(other.grabbed == ["ctrl+alt+shift+p"], "the other program could not grab the key")
        app = e2e.start_program(processes, program, env)
        log = app.multi_line_text()
        refused = "[System] Ctrl+Alt+Shift+P is used by another program."
        at.wait_until(lambda: refused in e2e.log_lines(log), 10, what="the refused key's line")
        other.take_focus()
        pressed = other.press("ctrl+alt+shift+w")
        speech.wait_start("Nothing waiting", pressed)
        lines = [line for line in e2e.log_lines(log) if "used by another program" in line]
        check(lines == [refused], f"log lines about taken keys: {lines!r}")

        # Start with no link while the user is in the other program: said and
        # logged, no box that would take the keyboard from it.
        empty = "Enter a YouTube livestream URL."
        pressed = other.press("ctrl+alt+shift+s")
        speech.wait_start(empty, pressed)
        at.wait_until(lambda: f"[System] {empty}" in e2e.log_lines(log), 5,
                      what="the refused Start in the log")
        time.sleep(0.5)
        check(other.has_focus(), "the refused Start took the focus")
        check(at.enabled(app.button("Start")), "Start is not enabled after the refusal")


if __name__ == "__main__":
    e2e.run(main)
