#!/usr/bin/python3
"""fake_aggregor.py answering speech requests with real WAV clips.

Takes every option of fake_aggregor.py, plus:
    --hello-delay S   wait S seconds before answering the hello message
    --tone-ms N       length of each clip's tone (default 250)

The n-th audio frame it sends (1, 2, ...) carries a 16-bit mono WAV at
22050 Hz holding a sine tone of 400 + 200 * (n - 1) Hz, so a recording of
what the program played tells which clips sounded and in which order. Just
before each frame goes out, the log gets the line
    <connection>  sent-at  <unix time, seconds>  <n>
"""

import asyncio
import io
import math
import os
import struct
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_aggregor  # noqa: E402

RATE = 22050


def tone_frequency(n):
    return 400 + 200 * (n - 1)


def tone_wav(frequency, milliseconds):
    count = RATE * milliseconds // 1000
    samples = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / RATE)))
                       for i in range(count))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples)
    return out.getvalue()


def take_option(name, default):
    if name in sys.argv:
        index = sys.argv.index(name)
        value = sys.argv[index + 1]
        del sys.argv[index:index + 2]
        return value
    return default


HELLO_DELAY = float(take_option("--hello-delay", "0"))
TONE_MS = int(take_option("--tone-ms", "250"))

_plain_send_frame = fake_aggregor.Aggregor.send_frame
_plain_on_text = fake_aggregor.Aggregor.on_text


async def send_frame(self, websocket, number, metadata, clip):
    self.clips_sent = getattr(self, "clips_sent", 0) + 1
    wav = tone_wav(tone_frequency(self.clips_sent), TONE_MS)
    self.log(number, "sent-at", "%.6f" % time.time(), self.clips_sent)
    await _plain_send_frame(self, websocket, number, metadata, wav)


async def on_text(self, websocket, number, behaviour, message):
    if HELLO_DELAY > 0 and '"request"' not in message:
        await asyncio.sleep(HELLO_DELAY)
    await _plain_on_text(self, websocket, number, behaviour, message)


fake_aggregor.Aggregor.send_frame = send_frame
fake_aggregor.Aggregor.on_text = on_text

if __name__ == "__main__":
    asyncio.run(fake_aggregor.main())
