#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A scriptable stand-in for the ZAVRO aggregor, for tests on loopback.

Run with Debian's /usr/bin/python3 (it needs python3-websockets). Once it
listens it prints one line "PORT <number>" on standard output; SIGTERM ends it.

Every event goes to the log file (--log) as one tab-separated line, flushed at
once, starting with the connection number (1, 2, ...):
    <n>  open    <path>  <Authorization header or ->
    <n>  recv    <text message as received>
    <n>  ping
    <n>  send    <what>  <echoed id or text>
    <n>  closed  <close code>
    <n>  refused <status>

Connections follow --connections, a comma-separated list whose last entry
repeats: "serve" (the normal service), "close" (close with code 1000 once the
hello has arrived), "drop" (cut the TCP connection once the hello has arrived)
and "refuse" (answer the opening handshake with --refuse-status,
--refuse-reason and --refuse-body).

While serving, the hello message is answered with {"voices": --voices} when
given, then every --greeting text. A speech request "{voice}: {text}" is
answered with an audio frame whose metadata is the plain id "q_{id}_x" and
whose clip is the request text, after --reply-delay seconds. Texts beginning
with "!" steer the answer instead:
    !silent       no answer
    !abort        {"abort": true, "id": "q_{id}_x"}
    !warning      {"warning": "careful", "request_id": "q_{id}_x"}
    !error        {"error": "failed", "request_id": "q_{id}_x"}
    !error-id     {"error": "failed", "id": "q_{id}_x"} (names the request under "id" only)
    !double       two audio frames for the request, clips "first" and "second"
    !json-frame   an audio frame with {"id": "q_{id}_x", "extension": "mp3"} metadata
    !raw <text>   <text> sent verbatim as a text message
    !big <n>      an audio frame whose clip is <n> bytes
    !flood <n>    <n> text messages {"status": "1"}, {"status": "2"}, ...
    !close        close the connection with code 1000
    !close-1011   close the connection with code 1011
    !drop         cut the TCP connection
    !big-text <n>         {"warning": "aaa…", "request_id": "q_{id}_x"} with <n> letters
    !bad-utf8-text        a text frame whose payload is not valid UTF-8
    !bad-utf8-meta        the audio frame with invalid UTF-8 bytes around its plain id
    !storm <n> <bytes>    <n> text messages, odd ones {"voices": ["v{i}", "x…"]}, even
                          ones {"status": "{i} x…"}, each "x…" <bytes> long; then the
                          request's audio frame with the clip "storm"
    !cut <n>              the header of an <n>-byte binary frame and half of its
                          payload, then the TCP connection cut
    !stream <n>           one <n>-byte binary frame written in 1 MiB pieces as the
                          client reads them, never held whole; stops when the
                          client goes away
    !stall <n>            the header of an <n>-byte binary frame and 16 bytes of its
                          payload, then silence while the connection stays open
    !report-flood <n> <same|numbered>
                          <n> text frames written at once: {"warning": "busy"} each
                          time, or {"status": "report {i}"}; then the request's audio
                          frame with the clip "flood"
"""

import argparse
import asyncio
import json
import signal
import ssl
import struct
import sys

import websockets
from websockets.frames import OP_PING
from websockets.legacy.server import WebSocketServerProtocol


class Status:
    """An HTTP status with a reason phrase of our choosing."""

    def __init__(self, value, phrase):
        self.value = value
        self.phrase = phrase


class Aggregor:
    def __init__(self, args):
        self.args = args
        self.behaviours = [b.strip() for b in args.connections.split(",") if b.strip()]
        self.count = 0
        self.log_file = open(args.log, "a", encoding="utf-8") if args.log else sys.stderr

    def log(self, *fields):
        line = "\t".join(str(f).replace("\n", "\\n").replace("\t", "\\t") for f in fields)
        self.log_file.write(line + "\n")
        self.log_file.flush()

    def next_behaviour(self):
        self.count += 1
        index = min(self.count, len(self.behaviours)) - 1
        return self.count, self.behaviours[index]

    async def handle(self, websocket):
        number, behaviour = websocket.number, websocket.behaviour
        try:
            async for message in websocket:
                if isinstance(message, bytes):
                    self.log(number, "recv-binary", message.hex())
                    continue
                self.log(number, "recv", message)
                await self.on_text(websocket, number, behaviour, message)
        except websockets.ConnectionClosed:
            pass
        finally:
            self.log(number, "closed", websocket.close_code)

    async def on_text(self, websocket, number, behaviour, message):
        try:
            payload = json.loads(message)
        except ValueError:
            return
        if not isinstance(payload, dict):
            return
        if "request" not in payload:
            if behaviour == "close":
                await websocket.close(1000)
            elif behaviour == "drop":
                websocket.transport.abort()
            else:
                if self.args.voices is not None:
                    await websocket.send(json.dumps({"voices": json.loads(self.args.voices)}))
                for greeting in self.args.greeting:
                    await websocket.send(greeting)
            return
        await self.answer(websocket, number, str(payload.get("id")), str(payload["request"]))

    async def answer(self, websocket, number, request_id, request):
        echoed = f"q_{request_id}_x"
        text = request.split(": ", 1)[1] if ": " in request else request
        if self.args.reply_delay:
            await asyncio.sleep(self.args.reply_delay)
        if not text.startswith("!"):
            await self.send_frame(websocket, number, echoed.encode(), request.encode())
            return
        word, _, rest = text.partition(" ")
        replies = {
            "!abort": {"abort": True, "id": echoed},
            "!warning": {"warning": "careful", "request_id": echoed},
            "!error": {"error": "failed", "request_id": echoed},
            "!error-id": {"error": "failed", "id": echoed},
        }
        if word in replies:
            self.log(number, "send", word[1:], echoed)
            await websocket.send(json.dumps(replies[word]))
        elif word == "!double":
            await self.send_frame(websocket, number, echoed.encode(), b"first")
            await self.send_frame(websocket, number, echoed.encode(), b"second")
        elif word == "!json-frame":
            metadata = json.dumps({"id": echoed, "extension": "mp3"}).encode()
            await self.send_frame(websocket, number, metadata, b"ID3")
        elif word == "!raw":
            self.log(number, "send", "raw", rest)
            await websocket.send(rest)
        elif word == "!big":
            await self.send_frame(websocket, number, echoed.encode(), b"a" * int(rest))
        elif word == "!flood":
            self.log(number, "send", "flood", rest)
            for index in range(1, int(rest) + 1):
                await websocket.send(json.dumps({"status": str(index)}))
        elif word == "!close":
            await websocket.close(1000)
        elif word == "!close-1011":
            await websocket.close(1011, "internal error")
        elif word == "!drop":
            websocket.transport.abort()
        elif word == "!big-text":
            await websocket.send(json.dumps({"warning": "a" * int(rest), "request_id": echoed}))
        elif word == "!bad-utf8-text":
            payload = b'{"status": "\xff\xfe"}'
            self.log(number, "send", "bad-utf8-text", payload.hex())
            websocket.transport.write(bytes([0x81, len(payload)]) + payload)
        elif word == "!bad-utf8-meta":
            await self.send_frame(websocket, number, b"\xff" + echoed.encode() + b"\xc3", b"clip")
        elif word == "!storm":
            count, size = (int(v) for v in rest.split())
            self.log(number, "send", "storm", count)
            padding = "x" * size
            for index in range(1, count + 1):
                if index % 2:
                    await websocket.send(json.dumps({"voices": [f"v{index}", padding]}))
                else:
                    await websocket.send(json.dumps({"status": f"{index} {padding}"}))
            await self.send_frame(websocket, number, echoed.encode(), b"storm")
        elif word == "!stream":
            await self.stream_frame(websocket, number, echoed, int(rest))
        elif word == "!stall":
            size = int(rest)
            self.log(number, "send", "stall", size)
            websocket.transport.write(bytes([0x82, 127]) + struct.pack(">Q", size) + b"a" * 16)
        elif word == "!report-flood":
            count, kind = rest.split()
            await self.report_flood(websocket, number, echoed, int(count), kind)
        elif word == "!cut":
            size = int(rest)
            self.log(number, "send", "cut", size)
            websocket.transport.write(bytes([0x82, 127]) + struct.pack(">Q", size) + b"a" * (size // 2))
            while websocket.transport.get_write_buffer_size() > 0:
                await asyncio.sleep(0.01)
            websocket.transport.abort()

    async def stream_frame(self, websocket, number, echoed, size):
        """One binary frame of `size` bytes, produced piece by piece."""
        metadata = echoed.encode()
        self.log(number, "send", "stream", size)
        transport = websocket.transport
        transport.write(bytes([0x82, 127]) + struct.pack(">Q", size)
                        + struct.pack("<H", len(metadata)) + metadata)
        left = size - 2 - len(metadata)
        piece = b"a" * (1 << 20)
        while left > 0 and not transport.is_closing():
            transport.write(piece[:min(left, len(piece))])
            left -= min(left, len(piece))
            while transport.get_write_buffer_size() > (4 << 20) and not transport.is_closing():
                await asyncio.sleep(0.001)
        self.log(number, "send", "stream-end", left)

    async def report_flood(self, websocket, number, echoed, count, kind):
        self.log(number, "send", "report-flood", count)
        frames = bytearray()
        for index in range(1, count + 1):
            text = '{"warning": "busy"}' if kind == "same" else f'{{"status": "report {index}"}}'
            payload = text.encode()
            frames += bytes([0x81, len(payload)]) + payload
        websocket.transport.write(bytes(frames))
        await self.send_frame(websocket, number, echoed.encode(), b"flood")

    async def send_frame(self, websocket, number, metadata, clip):
        self.log(number, "send", "audio", metadata.decode("utf-8", "replace"))
        if self.args.wav_clips:
            # 8-bit mono at 8 kHz, the clip's bytes as its samples.
            clip = (b"RIFF" + struct.pack("<I", 36 + len(clip)) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8) + b"data" +
                    struct.pack("<I", len(clip)) + clip)
        await websocket.send(struct.pack("<H", len(metadata)) + metadata + clip)


def make_protocol(aggregor):
    class Protocol(WebSocketServerProtocol):
        async def process_request(self, path, request_headers):
            self.number, self.behaviour = aggregor.next_behaviour()
            aggregor.log(self.number, "open", path, request_headers.get("Authorization", "-"))
            if self.behaviour == "refuse":
                args = aggregor.args
                aggregor.log(self.number, "refused", args.refuse_status)
                return (
                    Status(args.refuse_status, args.refuse_reason),
                    [("Content-Type", "text/plain; charset=utf-8")],
                    args.refuse_body.encode("utf-8", "surrogateescape"),
                )
            return None

        async def read_frame(self, max_size):
            frame = await super().read_frame(max_size)
            if frame.opcode == OP_PING:
                aggregor.log(self.number, "ping")
            return frame

    return Protocol


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", help="PEM certificate chain: serve wss")
    parser.add_argument("--key", help="PEM private key for --cert")
    parser.add_argument("--log", help="event log file (default: standard error)")
    parser.add_argument("--connections", default="serve")
    parser.add_argument("--voices", help="JSON value sent as the voice list")
    parser.add_argument("--greeting", action="append", default=[],
                        help="text message sent after the voice list (repeatable)")
    parser.add_argument("--reply-delay", type=float, default=0.0)
    parser.add_argument("--wav-clips", action="store_true",
                        help="each clip a WAV file whose samples are the clip's bytes")
    parser.add_argument("--refuse-status", type=int, default=401)
    parser.add_argument("--refuse-reason", default="Unauthorized")
    parser.add_argument("--refuse-body", default="")
    args = parser.parse_args()

    aggregor = Aggregor(args)
    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)

    stop = asyncio.get_running_loop().create_future()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set_result, None)
    asyncio.get_running_loop().add_signal_handler(signal.SIGINT, stop.set_result, None)
    async with websockets.serve(aggregor.handle, args.host, args.port, ssl=tls,
                                create_protocol=make_protocol(aggregor),
                                ping_interval=None, max_size=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await stop


if __name__ == "__main__":
    asyncio.run(main())
