#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program against a YouTube that sends, besides messages, the events
of its chat (tests/adapters/youtube/fixtures/chat_events.json): an arriving
raid, a poll and its result, a chat mode change and a pinned message are
each one line in the log and in speech, in YouTube's words after their label,
once although YouTube sends them again; the welcome notice, the chat summary,
the ticker, the banner removal, the poll's updates and the moderators'
notices are neither logged nor read. A channel's emoji next to a word is
said by its name, apart from the word. Every answer also carries items with
a field of the wrong type, and the wait as text: they cost only themselves,
never the connection.

    chat_events_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh
(which give the program a private XDG_CONFIG_HOME).
"""

import json
import os
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

FIXTURE = os.path.join(e2e.SOURCE_DIR, "tests", "adapters", "youtube", "fixtures",
                       "chat_events.json")
LAST = "@ann: that was all"
READING = "Reading the chat of Loopback live stream"
# (logged after the time, spoken): the untimed banners and the poll come with
# the first answer, the rest in the order YouTube sends them.
LINES = [
    ("Raid: @visitor and their viewers just joined",) * 2,
    ("Poll: @host: Which map next? | Forest / Desert",) * 2,
    ("Pinned message: Pinned by @host | @ann: schedule: example.org/plan",) * 2,
    ("Poll result: Which map next? | Forest (62%) | Desert (38%)",) * 2,
    ("Chat mode: @host turned off subscribers-only mode. Anyone can send a message",) * 2,
    ("Donation: Anonymous donated $5.00 to Example Fund",) * 2,
    ("@kim: hi channel :smiling_face_with_tear: :wave: bye 👏!",
     "@kim: hi channel smiling face with tear wave bye 👏!"),
    (LAST,) * 2,
]
NOT_SHOWN = ["@typo", "Welcome to live chat", "Chat summary", "@elsewhere", "hidden", "held for review",
             "@eve", "Unknown"]


def joined_pieces(pieces, lines):
    """The texts the speech server was given, its pieces of one line (its
    generic module speaks a text sentence by sentence) joined again."""
    joined, at = [], 0
    for line in lines:
        text = ""
        while at < len(pieces) and len(text) < len(line):
            text += pieces[at]
            at += 1
        joined.append(text)
    return joined + pieces[at:]


def main():
    program = sys.argv[1]
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "orlune")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "reading.json"), "w", encoding="utf-8") as f:
        json.dump({"clean_speech": {"custom_emoji_names": True}}, f)
    with open(FIXTURE, encoding="utf-8") as f:
        actions = json.load(f) + [e2e.text_item("@ann", "that was all")]
    speech = e2e.Speech()
    with e2e.Processes() as processes:
        origin = e2e.start_fake_youtube(processes, actions, "poll-mistyped", timeout_ms=300)
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        speech.wait_end(LAST, 40)
        # The last action is sent once more with the next answer.
        time.sleep(1.0)
        # The run's first line says whose chat is read, then the chat.
        expected = [READING] + [said for _, said in LINES]
        spoken = joined_pieces([text for _, text in speech.starts()], expected)
        check(spoken == expected, f"spoken {spoken!r}")
        lines = e2e.log_lines(log)
        chat = [line.split("] ", 1)[1] for line in lines
                if line.startswith("[") and not line.startswith("[System]")]
        check(chat == [logged for logged, _ in LINES], f"log lines {chat!r}")
        check(not any("Chat reader error" in line or "Reconnect" in line for line in lines),
              f"the connection did not hold: {lines!r}")
        for text in NOT_SHOWN:
            check(not any(text in line for line in lines), f"{text!r} in the log: {lines!r}")
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)


if __name__ == "__main__":
    e2e.run(main)
