#!/usr/bin/python3
"""The real program and the real screen reader Orca share one Speech
Dispatcher (tests/support/run_speechd_clients.sh records each one's speech
with its times). With chat lines waiting in Orlune, a Tab is announced by Orca
at once, and every chat line is still spoken to its end, once, in order: lines
Orca cut off are spoken again after it.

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


def steady_navigation(reader, chat):
    """A key every 2 s while the 200-character line is read: how much of it is
    heard, in one go, before the next line begins."""
    long_spoken, after_spoken = "@ann: " + LONG_LINE, "@ann: " + AFTER_LONG
    first = at.wait_until(lambda: [t for t, text in records(chat, "start")
                                   if text == long_spoken], 60, what="the long line")[0]
    keys, last_key = 0, first
    while time.time() < first + NAVIGATION_S and not any(
            text == long_spoken for _, text in records(chat, "end")):
        time.sleep(KEY_EVERY_S)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        keys, last_key = keys + 1, time.time()
    after = at.wait_until(lambda: [t for t, text in records(chat, "start")
                                   if text == after_spoken], 60, what="the line after it")[0]
    whole = 0.25 + 0.06 * len(long_spoken)  # the capture module's time for it
    takes = [t for t, text in records(chat, "start") if text == long_spoken and t < after]
    cuts = sorted(t for t, _ in records(reader, "start"))
    ends = [t for t, text in records(chat, "end") if text == long_spoken]
    # Each take lasts until Orca's next word or its own end.
    heard = [min([c - t for c in cuts + ends if c > t] + [whole])
             for t in takes if t < last_key]
    longest = max([0] + [min(len(long_spoken), round((h - 0.25) / 0.06)) for h in heard])
    during = [t for t in ends if t < last_key]
    print(f"[ figure ] steady navigation (a key every {KEY_EVERY_S:.0f} s, {keys} keys) during a "
          f"{len(LONG_LINE)}-character chat line: longest part heard in one go while the keys went "
          f"on {longest} of {len(long_spoken)} characters; begun {len(takes)} times before the "
          "next line; "
          + ("heard whole while the keys went on" if during else
             "heard whole only after the keys stopped" if ends else "never heard whole"))
    check(ends and ends[0] < after, "the long line was never heard to its end")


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
            processes, [e2e.text_item("@ann", text) for text in messages + [LONG_LINE, AFTER_LONG]],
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
            return [text for _, text in records(chat, kind) if text.startswith("@ann: ")]

        at.wait_until(lambda: len(chat_lines("end")) >= LINES, 60, what="every chat line")
        ended = chat_lines("end")[:LINES]
        check(ended == spoken, f"chat spoken to its end: {ended!r}, expected {spoken!r}")
        cut = len(chat_lines("start")) - LINES
        print(f"chat lines cut off by Orca and spoken again: {cut}")

        steady_navigation(reader, chat)
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        orca.check_beside()


if __name__ == "__main__":
    e2e.run(main)
