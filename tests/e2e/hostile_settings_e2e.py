#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program started with something hostile in the place of
settings.json or reading.json (a folder, a FIFO, a link to /dev/zero, a link
loop, a file over 64 KiB, an unreadable file, damaged text): every start
opens the window, idle, with one line saying which settings could not be
read and that the defaults are in use, and the program keeps running. And
the temporary files that saves killed half-way left behind are gone after a
start, a fresh one (another Orlune's save now) kept. And 3,000 Japanese
blocked words saved again with OK in the Reading options dialog are written
as UTF-8, within the size the next start reads.

    hostile_settings_e2e.py PROGRAM

Run inside tests/support/run_gui.sh (a display and a session bus).
"""

import json
import os
import shutil
import sys
import tempfile
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check


def make_loop(path):
    os.symlink(path + ".b", path)
    os.symlink(path, path + ".b")


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# (what, how it is made in the file's place)
CASES = [
    ("a folder", os.mkdir),
    ("a FIFO", os.mkfifo),
    ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path)),
    ("a symbolic link loop", make_loop),
    ("a file over 64 KiB", lambda path: write(path, "{}" + " " * 70000)),
    # Unreadable even for root: reading the process's memory at address 0 fails.
    ("an unreadable file", lambda path: os.symlink("/proc/self/mem", path)),
    ("damaged text", lambda path: write(path, '{"engine": ')),
]
FILES = [("settings.json", "speech"), ("reading.json", "reading")]


def start_once(program, config, file_name, settings):
    with e2e.Processes() as processes:
        app = e2e.start_program(processes, program, {"XDG_CONFIG_HOME": config,
                                                     "SDL_AUDIODRIVER": "dummy"})
        e2e.wait_for_idle(app)
        log = app.multi_line_text()
        wanted = f"The {settings} settings could not be read: "
        lines = at.wait_until(
            lambda: [line for line in e2e.log_lines(log) if "could not be read" in line],
            10, what="the line about the settings")
        time.sleep(0.5)  # a second line would come within this
        lines = [line for line in e2e.log_lines(log) if "could not be read" in line]
        path = os.path.join(config, "orlune", file_name)
        check(len(lines) == 1 and wanted in lines[0] and path in lines[0]
              and lines[0].endswith("The default settings are in use."),
              f"log lines {e2e.log_lines(log)!r}")
        child = processes._children[-1][1]
        check(child.poll() is None, f"the program ended: {processes.output_of('orlune')!r}")
        child.terminate()
        status = child.wait(timeout=10)
        check(status in (0, -15), f"the program ended with status {status}")


def leftovers_are_removed(program):
    config = tempfile.mkdtemp(prefix="orlune-leftovers-")
    try:
        folder = os.path.join(config, "orlune")
        os.makedirs(folder)
        write(os.path.join(folder, "settings.json"), '{"engine": "auto"}')
        write(os.path.join(folder, "reading.json"), '{"catch_up": {"enabled": true}}')
        digits = "0123456789abcdef" * 2
        old = [name + ".tmp-" + digits for name in ("settings.json", "reading.json")]
        fresh = "settings.json.tmp-" + "f" * 32
        an_hour_ago = time.time() - 3600
        for name in old + [fresh]:
            write(os.path.join(folder, name), "{")
        for name in old:
            os.utime(os.path.join(folder, name), (an_hour_ago, an_hour_ago))
        with e2e.Processes() as processes:
            app = e2e.start_program(processes, program, {"XDG_CONFIG_HOME": config,
                                                         "SDL_AUDIODRIVER": "dummy"})
            e2e.wait_for_idle(app)
            left = sorted(os.listdir(folder))
            check(left == sorted(["reading.json", "settings.json", fresh]), f"left {left!r}")
            lines = e2e.log_lines(app.multi_line_text())
            check(not any("could not be read" in line for line in lines), f"log lines {lines!r}")
        print("leftovers of killed saves: removed, a fresh one kept")
    finally:
        shutil.rmtree(config, ignore_errors=True)


def japanese_words_are_saved_as_they_are(program):
    config = tempfile.mkdtemp(prefix="orlune-japanese-")
    try:
        folder = os.path.join(config, "orlune")
        os.makedirs(folder)
        path = os.path.join(folder, "reading.json")
        words = ["".join(chr(0x3042 + i // 40**k % 40) for k in range(5)) for i in range(3000)]
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"filter": {"blocked_words": words}}, f, ensure_ascii=False)
        before = os.path.getsize(path)
        for attempt in range(2):
            with e2e.Processes() as processes:
                app = e2e.start_program(processes, program, {"XDG_CONFIG_HOME": config,
                                                             "SDL_AUDIODRIVER": "dummy"})
                e2e.wait_for_idle(app)
                lines = e2e.log_lines(app.multi_line_text())
                check(not any("could not be read" in line for line in lines),
                      f"start {attempt + 1}: log lines {lines!r}")
                if attempt == 0:
                    written = os.stat(path).st_mtime_ns
                    at.press(app.button("Reading"))
                    at.press(app.button("OK"))
                    at.wait_until(lambda: os.stat(path).st_mtime_ns != written, 10,
                                  what="reading.json written again")
                    # The dialog is gone, its page tabs with it, and GTK had
                    # nothing to complain of (it would on standard error).
                    time.sleep(0.5)
                    output = processes.output_of("orlune")
                    check("Gtk-CRITICAL" not in output, f"the dialog closed with {output!r}")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        size = os.path.getsize(path)
        check(size <= 64 * 1024 and "\\u" not in text, f"written {size} bytes")
        check(json.loads(text)["filter"]["blocked_words"] == words, "the words were changed")
        print(f"3,000 Japanese words: {before} bytes read, {size} bytes written, read again")
    finally:
        shutil.rmtree(config, ignore_errors=True)


def main():
    program = sys.argv[1]
    leftovers_are_removed(program)
    japanese_words_are_saved_as_they_are(program)
    for what, make in CASES:
        for file_name, settings in FILES:
            config = tempfile.mkdtemp(prefix="orlune-hostile-")
            try:
                os.makedirs(os.path.join(config, "orlune"))
                make(os.path.join(config, "orlune", file_name))
                try:
                    start_once(program, config, file_name, settings)
                except Exception as error:
                    raise AssertionError(f"{what} as {file_name}: {error}") from error
                print(f"{what} as {file_name}: the window, the defaults and one line")
            finally:
                shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    e2e.run(main)
