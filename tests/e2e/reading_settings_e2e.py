#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program with a reading.json beside settings.json: a line with a
blocked word is not read, the others are spoken cleaned (the message without
its author's name, a link as "link"), and the log keeps every line as it came.

    reading_settings_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh
(which give the program a private XDG_CONFIG_HOME).
"""

import json
import os
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

# (what the author wrote, what is spoken; None: not read)
LINES = [
    ("see https://www.example.org/page now", "see link now"),
    ("this has a spoiler inside", None),
    ("SPOILER! it ends well", None),  # any case, punctuation beside it
    ("spoilers are fine", "spoilers are fine"),  # a whole word only
    ("last one, www.example.com/x.", "last one, link."),
]
SETTINGS = {
    "clean_speech": {"links": "word_link", "names": "message_only"},
    "filter": {"blocked_words": ["spoiler"]},
}


def main():
    program = sys.argv[1]
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "orlune")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "reading.json"), "w", encoding="utf-8") as f:
        json.dump(SETTINGS, f)
    speech = e2e.Speech()
    with e2e.Processes() as processes:
        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text) for text, _ in LINES], "live", timeout_ms=300)
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        spoken = [said for _, said in LINES if said is not None]
        speech.wait_end(spoken[-1], 30)
        time.sleep(0.5)
        started = e2e.without_state_lines(text for _, text in speech.starts())
        check(started == spoken, f"spoken {started!r}, expected {spoken!r}")
        logged = [line.split("] ", 1)[-1] for line in e2e.log_lines(log) if "@ann: " in line]
        check(logged == ["@ann: " + text for text, _ in LINES], f"log lines {logged!r}")
        check(not any("reading settings" in line for line in e2e.log_lines(log)),
              f"the reading settings were not used: {e2e.log_lines(log)!r}")
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)


if __name__ == "__main__":
    e2e.run(main)
