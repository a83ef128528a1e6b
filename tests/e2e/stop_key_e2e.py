#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The screen reader's stop key in the real program: a lone tap of Control,
pressed through XTest while another program's window has the focus, cuts
the chat line being spoken without a word, and the next line follows at once;
the cut line is never spoken again. Control used with another key or a click
cuts nothing, and a tap with nothing being spoken says nothing. Prints how
long a tap takes to reach the speech server.

    stop_key_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh
(each text takes 0.25 s plus 0.06 s a character: a chat line here about 3.6 s).
With ORLUNE_E2E_ORCA=1 the real screen reader runs too, under a window
manager, as the user has it: the same taps then also reach Orca.
"""

import os
import statistics
import subprocess
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

MESSAGES = [f"message {n} of the stream, long enough to be cut off" for n in range(1, 6)]
SPOKEN = ["@ann: " + text for text in MESSAGES]
# The line after a cut one starts as soon as the server has cut it.
NEXT_LINE_WITHIN_S = 1.0


def control_click(other):
    """Control held while the pointer clicks in the other window."""
    check(other.has_focus(), "the focus is not on the other window")
    subprocess.run(["xdotool", "mousemove", "700", "650", "keydown", "Control_L", "click", "1",
                    "keyup", "Control_L"], check=True, timeout=10)
    return at.wait_until(lambda: [t for kind, name, t in other.keys()
                                  if kind == "release" and name == "Control_L"], 5,
                         what="Control released in the other window")[-1]


def main():
    program = sys.argv[1]
    speech = e2e.Speech()
    delays = []
    with_orca = os.environ.get("ORLUNE_E2E_ORCA") == "1"
    with e2e.Processes() as processes:
        if with_orca:
            reader = os.environ["ORLUNE_CAPTURE_READER"]
            processes.start("openbox", ["openbox", "--sm-disable"])
            orca = e2e.PrivateOrca(processes, os.path.join(processes.folder, "orca.debug"))
            at.wait_until(lambda: any(text.startswith("Screen reader on")
                                      for _, text in e2e.speech_records(reader, "start")), 60,
                          what="Orca's first words")
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text) for text in MESSAGES], "live", timeout_ms=300)
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))
        other = e2e.OtherWindow(processes)
        at.wait_until(lambda: at.enabled(app.button("Stop")), 10, what="the running window")
        time.sleep(0.3)
        other.take_focus()

        def not_a_tap(line, press):
            started = speech.wait_start(SPOKEN[line], 0.0, 30)
            time.sleep(0.4)
            pressed = press()
            ended = speech.wait_end(SPOKEN[line], 8)
            check(speech.cancels(started) == [], f"cut by Control used otherwise at {pressed}")
            return ended

        def tap(line):
            speech.wait_start(SPOKEN[line], 0.0, 30)
            time.sleep(0.4)
            pressed = other.press("Control_L")
            delays.append(speech.wait_cancel(pressed) - pressed)
            follows = speech.wait_start(SPOKEN[line + 1], pressed, 5) - pressed
            check(follows < NEXT_LINE_WITHIN_S, f"the next line came {follows:.2f} s after the tap")

        not_a_tap(0, lambda: other.press("ctrl+c"))
        check("c" in [name for kind, name, _ in other.keys() if kind == "press"],
              "Control+C did not reach the focused window")
        tap(1)
        not_a_tap(2, lambda: control_click(other))
        tap(3)
        last_end = speech.wait_end(SPOKEN[4])

        # Nothing to cut: the tap changes nothing.
        time.sleep(0.3)
        pressed = other.press("Control_L")
        time.sleep(1.0)
        check(speech.cancels(last_end) == [], "a tap with nothing spoken cut speech")
        check(speech.starts(pressed) == [], f"a tap said {speech.starts(pressed)!r}")

        started = e2e.without_state_lines(text for _, text in speech.starts())
        ended = e2e.without_state_lines(text for _, text in speech.ends())
        check(started == SPOKEN, f"spoken {started!r}, expected each line once, in order")
        check(ended == [SPOKEN[0], SPOKEN[2], SPOKEN[4]], f"spoken to their end: {ended!r}")
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        if with_orca:
            orca.check_beside()

    ms = [d * 1000 for d in delays]
    print(("with Orca: " if with_orca else "") + f"Control tap to speech server: median {statistics.median(ms):.1f} ms, "
          f"max {max(ms):.1f} ms over {len(ms)} taps: " + ", ".join(f"{d:.1f}" for d in ms))


if __name__ == "__main__":
    e2e.run(main)
