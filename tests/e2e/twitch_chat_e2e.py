#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program reading a Twitch channel from the loopback Twitch chat
server: a message, a cheer, a subscription, a raid and an announcement are
logged and spoken as their lines; a message deleted while it waits is not
read; at the server's RECONNECT the program moves to a new connection
without a word, after a cut connection it says the connection was lost and
connects anew, and a line a new connection repeats is neither logged nor
spoken twice.

    twitch_chat_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh.
"""

import json
import os
import re
import subprocess
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

TAGS = "badges={badges};display-name={name};id={id};tmi-sent-ts={ts};user-id=u-{name}"


def message(msg_id, name, text, ts, badges="", extra=""):
    tags = TAGS.format(badges=badges, name=name, id=msg_id, ts=ts) + extra
    return f"@{tags} :{name.lower()}!{name.lower()}@x.tmi.twitch.tv PRIVMSG #{{channel}} :{text}"


def notice(msg_id, name, ts, params, text=""):
    tags = TAGS.format(badges="", name=name, id=msg_id, ts=ts) + f";login={name.lower()};" + params
    return f"@{tags} :tmi.twitch.tv USERNOTICE #{{channel}}" + (f" :{text}" if text else "")


FIRST = [
    message("m1", "Ann", "hello from twitch, this line takes a while to say", 1700000000001,
            "broadcaster/1"),
    message("m2", "Bob", "this one gets deleted", 1700000000002),
    message("m3", "Cy", "Cheer500 take my bits", 1700000000003, extra=";bits=500"),
]
REMOVE = "@login=bob;target-msg-id=m2 :tmi.twitch.tv CLEARMSG #{channel} :this one gets deleted"
SECOND = [
    notice("n1", "Di", 1700000000004, "msg-id=resub;msg-param-cumulative-months=12;"
           "msg-param-sub-plan=1000", "a year already"),
    notice("n2", "Ed", 1700000000005, "msg-id=raid;msg-param-displayName=Ed;"
           "msg-param-viewerCount=37"),
    notice("n3", "Fay", 1700000000006, "msg-id=announcement", "Giveaway at nine"),
]
AFTER = message("m4", "Gus", "back after the reconnect", 1700000000007)
FINAL = message("m5", "Hal", "back after the drop", 1700000000008)

SPOKEN = [
    "Ann: hello from twitch, this line takes a while to say",
    "Cy: Cheer: 500 Bits | Cheer500 take my bits",
    "Di: Subscription: Subscribed for 12 months at Tier 1 | a year already",
    "Raid: Ed is raiding with 37 viewers",
    "Fay: Announcement: Giveaway at nine",
    "Gus: back after the reconnect",
    "Hal: back after the drop",
]
LOST = "[System] Chat connection lost. Reconnecting in 10 seconds..."
STATES = ["Reading the chat of the stream", "Chat connection lost, reconnecting",
          "Chat connection is back"]


def start_fake_twitch(processes, script):
    path = os.path.join(processes.folder, "twitch.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(script, f)
    server = os.path.join(e2e.SOURCE_DIR, "tests", "support", "fake_twitch_server.py")
    child = processes.start("twitch", ["/usr/bin/python3", server, "--script", path, "--log",
                                       os.path.join(processes.folder, "twitch.log")],
                            stdout=subprocess.PIPE)
    line = child.stdout.readline().decode().strip()
    if not line.startswith("PORT "):
        raise RuntimeError("the fake Twitch server did not start: " + line)
    return "ws://127.0.0.1:" + line.split()[1] + "/"


def main():
    program = sys.argv[1]
    speech = e2e.Speech()
    with e2e.Processes() as processes:
        uri = start_fake_twitch(processes, [
            [{"batch": FIRST}, {"sleep": 0.3}, {"send": [REMOVE]}, {"sleep": 0.5},
             {"send": SECOND}, {"reconnect": True}],
            [{"send": [SECOND[2], AFTER]}, {"sleep": 1}, {"drop": True}],
            [{"send": [AFTER, FINAL]}],
        ])
        app = e2e.start_program(processes, program, {"ORLUNE_TWITCH_CHAT_URI": uri,
                                                     "SDL_AUDIODRIVER": "dummy"})
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), "https://www.twitch.tv/SomeStreamer")
        at.press(app.button("Start"))

        speech.wait_end(SPOKEN[-1], 60)
        time.sleep(1.0)
        # The run's state lines go ahead of the chat and may cut a chat line,
        # which is then said again; every chat line is heard to its end once.
        started = [text for _, text in speech.starts()]
        ended = [text for _, text in speech.ends() if text not in STATES]
        check(ended == SPOKEN, f"spoken to the end {ended!r}, expected {SPOKEN!r}")
        check(started[0] == STATES[0], f"the run's first line: {started!r}")
        for state in STATES[1:]:
            check(started.count(state) == 1, f"{state!r} said once: {started!r}")
        lines = [re.sub(r"^\[[0-9:-]+\] ", "", line) for line in e2e.log_lines(log)]
        chat = [line for line in lines if not line.startswith("[System]")]
        expected_log = SPOKEN[:1] + ["Bob: this one gets deleted"] + SPOKEN[1:]
        check(chat[-len(expected_log):] == expected_log, f"log lines {lines!r}")
        check(lines.count(LOST) == 1, f"one lost connection in the log: {lines!r}")
        check(lines.index(LOST) == lines.index(SPOKEN[-2]) + 1 and
              lines.index(SPOKEN[-1]) - 1 == lines.index("[System] " + STATES[2]),
              f"the notice stands between the lines of the drop, then the chat is back: {lines!r}")
        sent = e2e.read_lines(os.path.join(processes.folder, "twitch.log"))
        joins = [line for line in sent if line.endswith("\trecv\tJOIN #somestreamer")]
        check(len(joins) == 3, f"joined once per connection: {sent!r}")
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)


if __name__ == "__main__":
    e2e.run(main)
