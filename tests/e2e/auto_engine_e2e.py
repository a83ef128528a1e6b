#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program with the Auto engine: chat from the fake YouTube server is
logged with its time and spoken without it by a real Speech Dispatcher; the
stream's end is logged and told and ends the run; and Stop silences speech and
returns the window to idle.

    auto_engine_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd.sh (which
give ORLUNE_SPEECHD_CAPTURE, the texts the speech server was asked to say).
"""

import os
import re
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

MESSAGES = ["first of four", "second of four", "third of four", "fourth of four"]
TIME_PREFIX = re.compile(r"^\[[^\]]+\] ")


def main():
    program = sys.argv[1]
    capture = os.environ["ORLUNE_SPEECHD_CAPTURE"]
    speech_delay = float(os.environ.get("ORLUNE_SPEECHD_DELAY", "0.4"))
    with e2e.Processes() as processes:
        # "live-ends": after the scripted messages YouTube ends the chat: the
        # stream is over, which ends the run of a video link.
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text) for text in MESSAGES], "live-ends",
            extra=["--then-ended"])
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        link = app.single_line_text()
        log = app.multi_line_text()
        at.set_text(link, e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        spoken_texts = ["@ann: " + text for text in MESSAGES]
        at.wait_until(lambda: "[System] The stream has ended" in e2e.log_lines(log), 30,
                      what="the end of the stream")
        at.wait_until(lambda: len(e2e.read_lines(capture)) >= len(MESSAGES), 10,
                      what="every message spoken")
        time.sleep(speech_delay + 0.2)  # a line too many would be spoken by now

        lines = e2e.log_lines(log)
        chat_lines = [line for line in lines if not line.startswith("[System] ")]
        check([TIME_PREFIX.sub("", line) for line in chat_lines] == spoken_texts,
              f"log lines {lines!r}")
        check(all(TIME_PREFIX.match(line) for line in chat_lines), f"times missing: {lines!r}")
        chat_spoken = e2e.without_state_lines(e2e.read_lines(capture))
        check(chat_spoken == spoken_texts, f"spoken {chat_spoken!r}, expected {spoken_texts!r}")
        check(e2e.read_lines(capture)[-1] == "The stream has ended",
              f"the end was not told: {e2e.read_lines(capture)!r}")
        e2e.wait_for_idle(app)

        # A second run, stopped while its first message is being spoken: the
        # speech server never finishes saying it.
        at.press(app.button("Start"))
        at.wait_until(lambda: len(e2e.log_lines(log)) > len(lines), 15,
                      what="the next run's first message", step=0.01)
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        time.sleep(speech_delay + 0.5)
        chat_spoken = e2e.without_state_lines(e2e.read_lines(capture))
        check(chat_spoken == spoken_texts, f"speech went on after Stop: {chat_spoken!r}")
        check(at.enabled(app.button("Start")), "Start is not enabled after Stop")


if __name__ == "__main__":
    e2e.run(main)
