#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""fake_aggregor.py answering speech requests with real WAV clips.

Takes every option of fake_aggregor.py, plus:
    --hello-delay S   wait S seconds before answering the hello message
    --tone-ms N       length of each clip's tone (default 250)
    --longest-flac-first
                      the first audio frame carries instead the longest clip
                      the program takes in the form that packs it smallest:
                      295 s of silent FLAC in 510 bytes, metadata
                      {"id": ..., "extension": "flac"}; the tones follow

The n-th audio frame it sends (1, 2, ...) carries a 16-bit mono WAV at
22050 Hz holding a sine tone of 400 + 200 * (n - 1) Hz, so a recording of
what the program played tells which clips sounded and in which order. Just
before each frame goes out, the log gets the line
    <connection>  sent-at  <unix time, seconds>  <n>
"""

import asyncio
import io
import json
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


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07 if crc & 0x80 else crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


def silent_flac(frames, rate=8000, block=65536):
    """16-bit mono FLAC of `frames` constant (silent) frames of `block` samples."""
    out = bytearray(b"fLaC")
    out += b"\x80" + (34).to_bytes(3, "big")  # the last metadata block: STREAMINFO
    out += min(block, 65535).to_bytes(2, "big") * 2 + bytes(6)
    out += (rate << 44 | 15 << 36).to_bytes(8, "big") + bytes(16)  # no total, no MD5
    for number in range(frames):
        frame = bytearray(b"\xff\xf8\x70\x08")  # block size after the number; mono 16 bits
        frame += bytes([number]) + (block - 1).to_bytes(2, "big")
        frame.append(crc8(frame))
        frame += b"\x00" + bytes(2)  # a constant subframe of zeros
        frame += crc16(frame).to_bytes(2, "big")
        out += frame
    return bytes(out)


LONGEST_FLAC_FIRST = "--longest-flac-first" in sys.argv
if LONGEST_FLAC_FIRST:
    sys.argv.remove("--longest-flac-first")
HELLO_DELAY = float(take_option("--hello-delay", "0"))
TONE_MS = int(take_option("--tone-ms", "250"))

_plain_send_frame = fake_aggregor.Aggregor.send_frame
_plain_on_text = fake_aggregor.Aggregor.on_text


async def send_frame(self, websocket, number, metadata, clip):
    if LONGEST_FLAC_FIRST and not getattr(self, "flac_sent", False):
        self.flac_sent = True
        self.log(number, "flac-sent-at", "%.6f" % time.time())
        typed = json.dumps({"id": metadata.decode(), "extension": "flac"}).encode()
        await _plain_send_frame(self, websocket, number, typed, silent_flac(36))
        return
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
