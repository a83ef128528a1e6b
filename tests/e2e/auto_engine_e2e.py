#!/usr/bin/python3
"""The real program with the Auto engine: chat from the fake YouTube server is
logged with its time and spoken without it by a real Speech Dispatcher, the
worker's "[System] ..." lines are logged and not spoken, and Stop silences
speech and returns the window to idle.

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
        # "live-ends": after the scripted messages the chat is lost, which
        # the worker reports with a "[System] ..." line.
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text) for text in MESSAGES], "live-ends")
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        link = app.single_line_text()
        log = app.multi_line_text()
        at.set_text(link, e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        spoken_texts = ["@ann: " + text for text in MESSAGES]
        at.wait_until(lambda: any(line.startswith("[System] Chat connection lost")
                                  for line in e2e.log_lines(log)), 30, what="the lost-chat line")
        at.wait_until(lambda: len(e2e.read_lines(capture)) >= len(MESSAGES), 10,
                      what="every message spoken")
        time.sleep(speech_delay + 0.2)  # a "[System]" line would be spoken by now

        lines = e2e.log_lines(log)
        chat_lines = [line for line in lines if not line.startswith("[System] ")]
        check([TIME_PREFIX.sub("", line) for line in chat_lines] == spoken_texts,
              f"log lines {lines!r}")
        check(all(TIME_PREFIX.match(line) for line in chat_lines), f"times missing: {lines!r}")
        check(e2e.read_lines(capture) == spoken_texts,
              f"spoken {e2e.read_lines(capture)!r}, expected {spoken_texts!r}")

        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)

        # A second run, stopped while its first message is being spoken: the
        # speech server never finishes saying it.
        at.press(app.button("Start"))
        at.wait_until(lambda: len(e2e.log_lines(log)) > len(lines), 15,
                      what="the next run's first message", step=0.01)
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        time.sleep(speech_delay + 0.5)
        check(e2e.read_lines(capture) == spoken_texts,
              f"speech went on after Stop: {e2e.read_lines(capture)!r}")
        check(at.enabled(app.button("Start")), "Start is not enabled after Stop")


if __name__ == "__main__":
    e2e.run(main)
