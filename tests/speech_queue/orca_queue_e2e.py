#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program and the real screen reader Orca share one Speech
Dispatcher (tests/support/run_speechd_clients.sh records each one's speech
with its times). With chat lines waiting in Orlune, a Tab is announced by Orca
at once, and every chat line is still spoken to its end, once, in order: a line
Orca cut off goes on after it from the word it was cut in, once Orca has been
quiet a moment.

    orca_queue_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_speechd_clients.sh.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "e2e"))
import e2e_support as e2e  # noqa: E402
from e2e_support import atspi_driver as at, check  # noqa: E402

# Twenty of them wait when the key is pressed.
LINES = 22
# Read under steady navigation: 200 characters, then a short line after it.
LONG_LINE = ("a long chat line that keeps going while the user moves around the window, "
             "written out in full so that every word of it can be heard, once, from its "
             "beginning to its end, here and now, without a break.")
AFTER_LONG = "the line after the long one"
# The newest line, read by Orca in the log (the caret's line as the log takes
# the focus) while it still waits to be read: the chat does not read it again.
IN_LOG = "the line heard in the log"
NAVIGATION_S = 20.0
KEY_EVERY_S = 2.0
# Tab may land while a line is handed over; the announcement must start soon.
ANNOUNCE_LIMIT_S = 0.5


def records(path, kind):
    """(time, text) of each "start" or "end" record."""
    found = []
    for line in e2e.read_lines(path):
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] == kind:
            found.append((float(parts[1]), parts[2]))
    return found


def takes_of(line, chat, before):
    """(start time, offset in the line, characters heard, ended) of each take of
    the line begun before `before`: a take cut off by Orca goes on from the word
    it was cut in, so its text is the rest of the line from there."""
    found, records_ = [], [r.split(" ", 2) for r in e2e.read_lines(chat)]
    records_ = [(kind, float(t), text) for kind, t, text in
                (r if len(r) == 3 else r + [""] for r in records_ if len(r) >= 2)]
    for i, (kind, at, text) in enumerate(records_):
        if kind != "start" or at >= before or not text or not line.endswith(text):
            continue
        close = next(((k, x) for k, _, x in records_[i + 1:] if k in ("stop", "end")), None)
        heard = len(text) if close and close[0] == "end" else len(close[1]) if close else 0
        found.append((at, len(line) - len(text), heard, bool(close and close[0] == "end")))
    return found


def steady_navigation(reader, chat):
    """A key every 2 s while the 200-character line is read: how much of it is
    heard before the next line begins, and how much of that twice."""
    long_spoken, after_spoken = "@ann: " + LONG_LINE, "@ann: " + AFTER_LONG
    first = at.wait_until(lambda: [t for t, text in records(chat, "start")
                                   if text == long_spoken], 60, what="the long line")[0]
    keys, last_key = 0, first
    while time.time() < first + NAVIGATION_S and not any(
            ended for *_, ended in takes_of(long_spoken, chat, time.time() + 1)):
        time.sleep(KEY_EVERY_S)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        keys, last_key = keys + 1, time.time()
    after = at.wait_until(lambda: [t for t, text in records(chat, "start")
                                   if text == after_spoken], 60, what="the line after it")[0]
    takes = takes_of(long_spoken, chat, after)
    heard = [0] * len(long_spoken)
    for _, offset, count, _ in takes:
        for i in range(offset, offset + count):
            heard[i] += 1
    once = sum(1 for n in heard if n > 0)
    twice = sum(n - 1 for n in heard if n > 1)
    ended_at = [t for t, _, _, ended in takes if ended]
    from_first = sum(1 for _, offset, _, _ in takes if offset == 0)
    print(f"[ figure ] steady navigation (a key every {KEY_EVERY_S:.0f} s, {keys} keys) during a "
          f"{len(LONG_LINE)}-character chat line: {once} of {len(long_spoken)} characters heard "
          f"before the next line, {twice} of them again; begun {len(takes)} times, "
          f"{from_first} of them from its first word; "
          + ("its end heard while the keys went on" if any(t < last_key for t in ended_at) else
             "its end heard after the keys stopped" if ended_at else "its end never heard"))
    check(once == len(long_spoken), f"only {once} of the long line's characters were heard")
    # Going on from the word it was cut in repeats at most that word each time,
    # and the line waits for a quiet moment rather than begin at every key.
    check(from_first == 1, f"the long line began {from_first} times from its first word")
    check(twice <= 12 * len(takes), f"{twice} characters of the long line were heard again")
    check(len(takes) <= 1 + keys // 2, f"the long line began {len(takes)} times in {keys} keys")


def heard_in_log(app, reader, chat):
    focused = time.time()
    app.multi_line_text().queryComponent().grabFocus()
    said = at.wait_until(lambda: [text for t, text in records(reader, "start")
                                  if t > focused and IN_LOG in text], 10,
                         what="Orca reading the log's last line")[0]
    after_spoken = "@ann: " + AFTER_LONG
    at.wait_until(lambda: any(after_spoken.endswith(text) and text
                              for _, text in records(chat, "end")), 30,
                  what="the line before it, to its end")
    time.sleep(3)
    again = [text for t, text in records(chat, "start") if IN_LOG in text]
    print(f"the log took the focus with the newest line waiting: Orca said {said!r}; "
          f"the chat read it again {len(again)} times")
    check(not again, "the line Orca read in the log was read again by the chat")


def lines_ended(chat, lines):
    """The lines heard to their end, in order: a line's last take is the rest
    of it from the word Orca cut it in."""
    ended, at_line = [], 0
    # The run's state lines ("Reading the chat of ...") are not chat.
    for text in (text for _, text in records(chat, "end") if not text.startswith("Reading ")):
        while at_line < len(lines) and not lines[at_line].endswith(text):
            at_line += 1
        if at_line == len(lines):
            break
        ended.append(lines[at_line])
        at_line += 1
    return ended


def main():
    program = sys.argv[1]
    reader = os.environ["ORLUNE_CAPTURE_READER"]
    chat = os.environ["ORLUNE_CAPTURE_CHAT"]
    messages = [f"chat line {n}" for n in range(1, LINES + 1)]
    with e2e.Processes() as processes:
        processes.start("openbox", ["openbox", "--sm-disable"])
        orca = e2e.PrivateOrca(processes, os.path.join(processes.folder, "orca.debug"))
        at.wait_until(lambda: any(text.startswith("Screen reader on")
                                  for _, text in records(reader, "start")), 60,
                      what="Orca's first words")

        origin = e2e.start_fake_youtube(
            processes, [e2e.text_item("@ann", text)
                        for text in messages + [LONG_LINE, AFTER_LONG, IN_LOG]],
            "live")
        app = e2e.start_program(processes, program, {"ORLUNE_YOUTUBE_ORIGIN": origin,
                                                     "SDL_AUDIODRIVER": "dummy"})
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))
        spoken = ["@ann: " + text for text in messages]
        at.wait_until(lambda: len(records(chat, "start")) >= 2, 30, what="chat speech")
        time.sleep(0.3)  # Orca's own words about the window have settled
        waiting = LINES - len(records(chat, "end")) - 1
        check(waiting >= 20, f"only {waiting} lines waiting")

        pressed = time.time()
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        at.wait_until(lambda: any(t > pressed for t, _ in records(reader, "start")), 10,
                      what="Orca's announcement of the Tab", step=0.005)
        started, said = next((t, text) for t, text in records(reader, "start") if t > pressed)
        delay = started - pressed
        print(f"[ figure ] Orca's announcement of a Tab with {waiting} chat lines waiting started "
              f"{delay * 1000:.0f} ms after the key ({said!r})")
        check(delay < ANNOUNCE_LIMIT_S, f"Orca spoke {delay:.2f} s after the key")
        # Then the control the Tab moved to.
        at.wait_until(lambda: any(t > pressed and not text.strip().lower() == "tab"
                                  for t, text in records(reader, "start")), 10,
                      what="Orca's announcement of the new focus", step=0.005)
        focus_at, focus = next((t, text) for t, text in records(reader, "start")
                               if t > pressed and text.strip().lower() != "tab")
        print(f"... and the new focus ({focus!r}) {(focus_at - pressed) * 1000:.0f} ms after it")
        check(not any(pressed < t < focus_at for t, _ in records(chat, "start")),
              "a chat line was spoken between the key and its announcement")

        # The screen reader's stop key while Orca still speaks and the cut
        # chat line waits behind it at the server: Orca stops, and that line,
        # not heard yet, is spoken in full (the final check below).
        at.wait_until(lambda: time.time() >= pressed + 0.6, 2, what="the line handed again")
        check(not any(t > pressed for t, _ in records(chat, "start")),
              "a chat line began before the tap: Orca was not speaking any more")
        tapped = time.time()
        subprocess.run(["xdotool", "key", "Control_L"], check=True)
        resumed_at, resumed = at.wait_until(
            lambda: [(t, text) for t, text in records(chat, "start") if t > tapped], 15,
            what="chat after the tap", step=0.01)[0]
        print(f"after a Control tap with a line waiting behind Orca, {resumed!r} began "
              f"{(resumed_at - tapped) * 1000:.0f} ms later")

        # The chat's own lines, without the run's state lines ("Reading the chat of ...").
        def chat_lines(kind):
            return [text for _, text in records(chat, kind) if not text.startswith("Reading ")]

        at.wait_until(lambda: len(lines_ended(chat, spoken)) >= LINES, 60,
                      what="every chat line")
        ended = chat_lines("end")[:LINES]
        check(lines_ended(chat, spoken) == spoken and len(ended) == LINES,
              f"chat spoken to its end, once each: {ended!r}, expected {spoken!r}")
        cut = len(chat_lines("start")) - LINES
        print(f"chat lines cut off by Orca and spoken again: {cut}")

        steady_navigation(reader, chat)
        heard_in_log(app, reader, chat)
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        orca.check_beside()


if __name__ == "__main__":
    e2e.run(main)
