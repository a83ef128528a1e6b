#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real program with the ZAVRO engine against the fake aggregor: the
voice chooser, one request at a time with the stored voice, the clips played
in order by the audio player (SDL's disk driver records them), the service's
status reports in the log, a new voice saved and used, and the password only
in the Secret Service.

    zavro_engine_e2e.py PROGRAM

Run inside tests/support/run_gui.sh and tests/support/run_secret_service.sh.
"""

import array
import base64
import json
import os
import subprocess
import sys
import time

import e2e_support as e2e
from e2e_support import atspi_driver as at, check

MESSAGES = ["first of four", "second of four", "third of four", "fourth of four"]
PASSWORD = "pw-in-the-keyring-7f3"
VOICES = ["Alice", "Bob", "Carol"]
GREETINGS = ['{"status": "Ready for speech."}', '{"warning": "Queue is slow today."}',
             '{"error": "Voice Dora is missing."}']


def store_password(password):
    """Puts the password where the program's credential store looks for it."""
    subprocess.run(["secret-tool", "store", "--label=Orlune: password of the ZAVRO URI",
                    "xdg:schema", "org.orlune.Orlune.ZavroPassword",
                    "application", "orlune", "setting", "zavro_uri"],
                   input=password.encode(), check=True)


def write_settings(folder, uri, voice):
    os.makedirs(folder, exist_ok=True)
    settings = {"engine": "zavro", "voice": "", "output_device": "Default", "rate": 0,
                "pitch": 0, "volume": 100, "zavro_uri": uri, "zavro_voice": voice}
    path = os.path.join(folder, "settings.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    return path


def start_aggregor(processes, log_path):
    script = os.path.join(e2e.SOURCE_DIR, "tests", "support", "wav_aggregor.py")
    # Replies slower than the chat's pace: the program must hold each message
    # until the previous clip has come back.
    argv = ["/usr/bin/python3", script, "--port", "0", "--log", log_path,
            "--voices", json.dumps(VOICES), "--hello-delay", "1.0", "--reply-delay", "1.5"]
    for greeting in GREETINGS:
        argv += ["--greeting", greeting]
    child = processes.start("aggregor", argv, stdout=subprocess.PIPE)
    line = child.stdout.readline().decode().strip()
    if not line.startswith("PORT "):
        raise RuntimeError("the fake aggregor did not start: " + line)
    return int(line.split()[1])


def aggregor_events(log_path, event):
    return [line.split("\t") for line in e2e.read_lines(log_path)
            if len(line.split("\t")) > 1 and line.split("\t")[1] == event]


def tone_order(raw_path):
    """The frequencies of the tones in a recording of S16LE stereo 44.1 kHz PCM,
    in the order they sounded, counted by zero crossings per tone."""
    samples = array.array("h")
    with open(raw_path, "rb") as f:
        samples.frombytes(f.read())
    left = samples[0::2]
    tones, current, quiet = [], [], 0
    for value in left:
        if abs(value) > 200:
            current.append(value)
            quiet = 0
        elif current:
            current.append(value)
            quiet += 1
            if quiet > 400:  # about 9 ms of silence ends a tone
                tones.append(current[:-quiet])
                current, quiet = [], 0
    if current:
        tones.append(current)
    frequencies = []
    for tone in tones:
        if len(tone) < 2000:
            continue
        crossings = sum(1 for a, b in zip(tone, tone[1:]) if (a < 0) != (b < 0))
        frequencies.append(round(crossings / 2 / (len(tone) / 44100) / 100) * 100)
    return frequencies


def main():
    program = sys.argv[1]
    with e2e.Processes() as processes:
        folder = processes.folder
        aggregor_log = os.path.join(folder, "aggregor.log")
        port = start_aggregor(processes, aggregor_log)
        origin = e2e.start_fake_youtube(processes,
                                        [e2e.text_item("@ann", text) for text in MESSAGES])
        config = os.path.join(folder, "config")
        settings_path = write_settings(os.path.join(config, "orlune"),
                                       f"ws://reader@127.0.0.1:{port}/tts", "Bob")
        store_password(PASSWORD)
        audio_path = os.path.join(folder, "played.raw")
        app = e2e.start_program(processes, program, {
            "ORLUNE_YOUTUBE_ORIGIN": origin, "XDG_CONFIG_HOME": config,
            "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio_path})

        def chooser():
            return app.find(lambda n: n.getRoleName() == "combo box", "the voice chooser")

        def items():
            menu = [n for n in e2e.atspi_driver.walk(chooser()) if n.getRoleName() == "menu item"]
            return [n.name for n in menu]

        def chooser_value():
            # The selected item, as the combo box's selection reports it.
            selection = chooser().querySelection()
            return selection.getSelectedChild(0).name if selection.nSelectedChildren else None

        check(not at.showing(chooser()), "the chooser shows before Start")
        log = app.multi_line_text()
        at.set_text(app.single_line_text(), e2e.VIDEO_LINK)
        at.press(app.button("Start"))

        # Shown, empty and disabled until the service's voices arrive.
        at.wait_until(lambda: at.showing(chooser()), 5, what="the chooser shown")
        check(items() == [] and not at.enabled(chooser()),
              f"chooser not empty and disabled at Start: {items()!r}")
        at.wait_until(lambda: items() == VOICES, 10, what="the voices in the chooser")
        check(at.enabled(chooser()), "the filled chooser is disabled")
        check(chooser_value() == "Bob", f"selected {chooser_value()!r}, not the stored voice")

        # The first request goes out with the stored voice; then the user
        # picks Carol, which is saved and used for what follows.
        at.wait_until(lambda: aggregor_events(aggregor_log, "recv")[1:], 15,
                      what="the first speech request")
        carol = [n for n in e2e.atspi_driver.walk(chooser())
                 if n.getRoleName() == "menu item" and n.name == "Carol"][0]
        at.press(carol)
        at.wait_until(lambda: '"zavro_voice": "Carol"' in open(settings_path).read(), 5,
                      what="the new voice saved")

        at.wait_until(lambda: len(aggregor_events(aggregor_log, "sent-at")) == len(MESSAGES), 20,
                      what="every clip sent")
        time.sleep(1.0)  # the last clip plays out
        lines = e2e.log_lines(log)
        at.press(app.button("Stop"))
        e2e.wait_for_idle(app)
        check(not at.showing(chooser()), "the chooser shows after Stop")

        # The service's reports, by level.
        for expected in ["[ZAVRO] Connected to ZAVRO aggregor.", "[ZAVRO] Ready for speech.",
                         "[ZAVRO Warning] Queue is slow today.",
                         "[ZAVRO Error] Voice Dora is missing."]:
            check(expected in lines, f"{expected!r} not in the log {lines!r}")

        # One request per message, strictly one at a time, voices as chosen.
        events = [line for line in e2e.read_lines(aggregor_log)
                  if line.split("\t")[1] in ("recv", "send")]
        requests = [json.loads(e.split("\t")[2]) for e in events if e.split("\t")[1] == "recv"]
        speech = [r["request"] for r in requests if "request" in r]
        # (The run's own lines, such as "Reading the chat of ...", go the same way.)
        check(e2e.without_state_lines(s.split(": ", 1)[1] for s in speech)
              == ["@ann: " + m for m in MESSAGES], f"requests {speech!r}")
        check(speech[0].startswith("Bob: ") and speech[-1].startswith("Carol: "),
              f"voices of the requests {speech!r}")
        kinds = [e.split("\t")[1] for e in events][1:]  # after the hello
        # The last request may still wait for its answer (the run's Stopped).
        check(kinds in (["recv", "send"] * len(speech), ["recv", "send"] * (len(speech) - 1)
                        + ["recv"]), f"not one at a time: {kinds!r}")
        opened = aggregor_events(aggregor_log, "open")
        credentials = base64.b64encode(f"reader:{PASSWORD}".encode()).decode()
        check([o[3] for o in opened] == ["Basic " + credentials],
              f"connections {opened!r}, expected one with the stored password")

        # The clips sounded in order, each once.
        order = tone_order(audio_path)
        check(order == [400, 600, 800, 1000], f"tones played {order!r}")

        # The password is used for the connection and shown nowhere.
        check(PASSWORD not in open(settings_path).read(), "password in the settings file")
        check(all(PASSWORD not in line for line in lines), "password in the log")
        check(PASSWORD not in processes.output_of("orlune"), "password in the program's output")


if __name__ == "__main__":
    e2e.run(main)
