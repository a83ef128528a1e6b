#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A Speech Dispatcher output module that records what it is asked to say
instead of speaking it, and reports events as a real module does: BEGIN, the
SSML index marks as "speech" reaches them, then END, or STOP when stopped.

    capture_module.py CONFIG

CONFIG (the server passes the path given to AddModule) holds "key value" lines:
    file       the file to record into
    record     "line": one line of plain text per text spoken to its end;
               "timeline": "start|stop|end <unix time> <text>" lines, where
               start is written as the first word is heard, stop has the text
               heard until the stop, end the whole text
    lead       seconds from the first word's start to its first character
    per_char   seconds per character of plain text
    voice      a voice name to list (any number of lines)

"Speech" is only time: a text of n characters lasts lead + n * per_char, plus
the SSML <break time=".."/> pauses where they stand (a pause before the first
word is silence, so nothing is recorded as heard during it). Each mark is
reported at the time its place in the text is reached. Events are written only
outside a command and its reply, as the protocol requires.
"""

import html
import re
import sys
import threading
import time

TAG = re.compile(r"<[^>]*>")
ATTRIBUTE = re.compile(r'([A-Za-z_:][-\w:.]*)\s*=\s*("([^"]*)"|\'([^\']*)\')')


def attributes(tag):
    return {m.group(1): m.group(3) if m.group(3) is not None else m.group(4)
            for m in ATTRIBUTE.finditer(tag)}


def seconds(value):
    value = value.strip()
    if value.endswith("ms"):
        return float(value[:-2]) / 1000
    if value.endswith("s"):
        return float(value[:-1])
    return 0.0


def parse_ssml(ssml):
    """(plain text, marks as (position, name), pauses as (position, seconds))."""
    plain, marks, pauses = [], [], []
    length = 0
    at = 0
    for tag in TAG.finditer(ssml):
        piece = html.unescape(ssml[at:tag.start()])
        plain.append(piece)
        length += len(piece)
        at = tag.end()
        body = tag.group(0)[1:-1].strip()
        name = body.split(None, 1)[0].rstrip("/") if body else ""
        if name == "mark":
            marks.append((length, attributes(body).get("name", "")))
        elif name == "break":
            pauses.append((length, seconds(attributes(body).get("time", "0"))))
    plain.append(html.unescape(ssml[at:]))
    text = "".join(plain)
    # Outer white space is not heard: positions count from the first character.
    skipped = len(text) - len(text.lstrip())
    text = text.strip()
    marks = [(max(0, p - skipped), n) for p, n in marks]
    pauses = [(max(0, p - skipped), s) for p, s in pauses]
    return text, marks, pauses


class Module:
    def __init__(self, config):
        self.settings = {"record": "line", "lead": "0.4", "per_char": "0"}
        self.voices = []
        with open(config, encoding="utf-8") as lines:
            for line in lines:
                key, _, value = line.strip().partition(" ")
                if key == "voice":
                    self.voices.append(value)
                elif key:
                    self.settings[key] = value
        self.file = self.settings["file"]
        self.timeline = self.settings["record"] == "timeline"
        self.lead = float(self.settings["lead"])
        self.per_char = float(self.settings["per_char"])
        self.out_lock = threading.Lock()
        self.stop = threading.Event()
        self.speaker = None

    def write(self, *lines):
        with self.out_lock:
            sys.stdout.write("".join(line + "\n" for line in lines))
            sys.stdout.flush()

    def record(self, kind, text):
        with open(self.file, "a", encoding="utf-8") as out:
            if self.timeline:
                out.write(f"{kind} {time.time():.6f} {text}\n")
            elif kind == "end":
                out.write(text + "\n")

    def speak(self, ssml):
        text, marks, pauses = parse_ssml(ssml)
        self.write("701 BEGIN")
        # Events in time order: (seconds after the first word starts, kind, value).
        leading = sum(s for p, s in pauses if p == 0)
        events, shift = [], 0.0
        for position, pause in pauses:
            if position > 0:
                events.append((self.lead + position * self.per_char + shift, "pause", pause))
                shift += pause
        spread = [(p, self.lead + p * self.per_char + sum(s for q, s in pauses if 0 < q <= p))
                  for p in range(len(text) + 1)]
        for position, name in marks:
            events.append((spread[position][1] if position > 0 else 0.0, "mark", name))
        events.sort(key=lambda e: (e[0], e[1] != "mark"))
        total = spread[-1][1]
        if self.stop.wait(leading):
            self.write("703 STOP")
            return
        started = time.monotonic()
        self.record("start", text)
        for at, kind, value in events + [(total, "end", None)]:
            if self.stop.wait(max(0.0, started + at - time.monotonic())):
                elapsed = time.monotonic() - started
                heard = sum(1 for p, t in spread[1:] if t <= elapsed)
                self.record("stop", text[:heard])
                self.write("703 STOP")
                return
            if kind == "mark":
                self.write(f"700-{value}", "700 INDEX MARK")
        self.record("end", text)
        self.write("702 END")

    def run(self):
        lines = iter(sys.stdin.readline, "")
        for raw in lines:
            command = raw.rstrip("\n")
            if command in ("SPEAK", "CHAR", "KEY", "SOUND_ICON"):
                self.write("202 OK RECEIVING MESSAGE")
                body = []
                for line in lines:
                    line = line.rstrip("\n")
                    if line == ".":
                        break
                    body.append(line[1:] if line.startswith("..") else line)
                if self.speaker is not None:
                    self.speaker.join()
                self.stop.clear()
                self.write("200 OK SPEAKING")
                self.speaker = threading.Thread(target=self.speak, args=("\n".join(body),))
                self.speaker.start()
            elif command in ("STOP", "PAUSE"):
                self.stop.set()
            elif command in ("SET", "AUDIO", "LOGLEVEL"):
                self.write("203 OK RECEIVING SETTINGS" if command == "SET"
                           else "207 OK RECEIVING SETTINGS")
                for line in lines:
                    if line.rstrip("\n") == ".":
                        break
                self.write({"SET": "203 OK SETTINGS RECEIVED", "AUDIO": "203 OK AUDIO INITIALIZED",
                            "LOGLEVEL": "203 OK LOGLEVEL SET"}[command])
            elif command == "INIT":
                self.write("299-capture: initialized", "299 OK LOADED SUCCESSFULLY")
            elif command == "LIST VOICES":
                self.write(*[f"200-{voice}\ten\tnone" for voice in self.voices],
                           "200 OK VOICE LIST SENT")
            elif command == "QUIT":
                self.stop.set()
                self.write("210 OK QUIT")
                break
            else:
                self.write("300 ERR UNKNOWN COMMAND")
        self.stop.set()
        if self.speaker is not None:
            self.speaker.join()


if __name__ == "__main__":
    Module(sys.argv[1]).run()
