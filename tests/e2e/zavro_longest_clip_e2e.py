#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program given the longest clip it takes in the form that packs it
smallest (295 s of FLAC in 510 bytes, which decodes to 52 MB): the window
answers while the clip is decoded, the clip is taken without a failure line
and holds reading while it sounds, and Stop ends it at once. Prints the
longest time the window took to answer.

    zavro_longest_clip_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_secret_service.sh.
"""

import json
import os
import subprocess
import sys
import time

import e2e_support as e2e
import zavro_engine_e2e as zavro
from e2e_support import atspi_driver as at, check

MESSAGES = ["one of three", "two of three", "three of three"]
WATCHED = 2.0  # seconds after the clip went out


def main():
    program = sys.argv[1]
    with e2e.Processes() as processes:
        folder = processes.folder
        aggregor_log = os.path.join(folder, "aggregor.log")
        script = os.path.join(e2e.SOURCE_DIR, "tests", "support", "wav_aggregor.py")
        child = processes.start("aggregor", [
            "/usr/bin/python3", script, "--port", "0", "--log", aggregor_log,
            "--voices", json.dumps(["Bob"]), "--longest-flac-first"], stdout=subprocess.PIPE)
        line = child.stdout.readline().decode().strip()
        check(line.startswith("PORT "), "the fake aggregor did not start: " + line)
        port = int(line.split()[1])
        origin = e2e.start_fake_youtube(processes,
                                        [e2e.text_item("@ann", text) for text in MESSAGES])
        config = os.path.join(folder, "config")
        zavro.write_settings(os.path.join(config, "orlune"),
                             f"ws://reader@127.0.0.1:{port}/tts", "Bob")
        zavro.store_password(zavro.PASSWORD)
        app = e2e.start_program(processes, program, {
            "ORLUNE_YOUTUBE_ORIGIN": origin, "XDG_CONFIG_HOME": config,
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(folder, "played.raw")})
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        # Each read of the log's text is answered by the window's thread: the
        # longest read is the longest time the window did not answer.
        longest, watch_end = 0.0, None
        deadline = time.monotonic() + 20
        while watch_end is None or time.monotonic() < watch_end:
            check(time.monotonic() < deadline, "the clip was never sent")
            began = time.monotonic()
            at.text_of(log)
            took = time.monotonic() - began
            if watch_end is None and zavro.aggregor_events(aggregor_log, "flac-sent-at"):
                watch_end = time.monotonic() + WATCHED
            if watch_end is not None:
                longest = max(longest, took)
            time.sleep(0.002)
        print(f"[ figure ] the longest clip taken (295 s of FLAC in 510 bytes) in the real "
              f"program: the window answered within {longest * 1000:.1f} ms")

        lines = e2e.log_lines(log)
        check(not any(line.startswith("[ZAVRO] Unable") for line in lines),
              f"the clip was refused: {lines!r}")
        requests = [json.loads(event.split("\t")[2])
                    for event in e2e.read_lines(aggregor_log) if event.split("\t")[1] == "recv"]
        speech = [r for r in requests if "request" in r]
        check(len(speech) == 1, f"reading went on while the clip sounds: {speech!r}")

        began = time.monotonic()
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app, timeout=2.0)
        print(f"[ figure ] Stop during the longest clip: idle after "
              f"{(time.monotonic() - began) * 1000:.0f} ms")


if __name__ == "__main__":
    e2e.run(main)
