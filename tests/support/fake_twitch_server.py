#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A loopback Twitch chat server for the tests: IRC over a WebSocket, as
Twitch's chat servers speak it to an anonymous client, with scripted lines.

    fake_twitch_server.py --script FILE [--port N] [--log FILE] [--cert PEM --key PEM]

The script is a JSON list with one entry per connection (the last entry
serves every later connection); an entry is a list of steps, done in order
once the client has sent its JOIN:
    {"send": [line, ...]}   lines, each in a WebSocket message of its own
    {"batch": [line, ...]}  lines, all in one message joined by CR LF
    {"flood": N, "from": K} N chat messages "flood K" .. "flood K+N-1"
    {"sleep": seconds}
    {"ping": token}         a PING; the client's PONG is logged
    {"reconnect": true}     RECONNECT, then the connection closed a moment later
    {"drop": true}          the TCP connection cut without a closing handshake
    {"deaf": true}          from now on the client's PINGs go unanswered
Every line the client sends is logged as "<connection>\trecv\t<line>"; the
server answers the login as Twitch does (CAP ACK, 001, the JOIN echoed) and
answers a PING with PONG. It prints "PORT <n>" once it listens.
"""

import argparse
import asyncio
import json
import signal
import ssl
import sys

import websockets

SERVER = "tmi.twitch.tv"


def chat_line(n):
    return (f"@badges=;display-name=Flood;id=flood-{n};tmi-sent-ts={1700000000000 + n};"
            f"user-id=77 :flood!flood@flood.{SERVER} PRIVMSG #{{channel}} :flood {n}")


class Server:
    def __init__(self, script, log_path):
        self.script = script
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else sys.stderr
        self.connections = 0

    def log(self, number, event, detail=""):
        self.log_file.write(f"{number}\t{event}\t{detail}\n")
        self.log_file.flush()

    async def handle(self, websocket, *_):
        self.connections += 1
        number = self.connections
        steps = self.script[min(number, len(self.script)) - 1] if self.script else []
        self.log(number, "open")
        state = {"nick": "", "channel": "", "deaf": False}
        joined = asyncio.Event()
        runner = None
        try:
            async for message in websocket:
                for line in message.replace("\r\n", "\n").split("\n"):
                    if not line:
                        continue
                    self.log(number, "recv", line)
                    await self.answer(websocket, line, state, joined)
                if joined.is_set() and runner is None:
                    runner = asyncio.ensure_future(self.run_steps(websocket, number, steps, state))
        except websockets.ConnectionClosed:
            pass
        finally:
            if runner is not None:
                runner.cancel()
            self.log(number, "closed")

    async def answer(self, websocket, line, state, joined):
        words = line.split(" ")
        command = words[0].upper()
        if command == "CAP" and len(words) > 2:
            await websocket.send(f":{SERVER} CAP * ACK {' '.join(words[2:])}")
        elif command == "NICK" and len(words) > 1:
            state["nick"] = words[1]
            await websocket.send(f":{SERVER} 001 {words[1]} :Welcome, GLHF!")
        elif command == "JOIN" and len(words) > 1:
            state["channel"] = words[1].lstrip("#")
            nick = state["nick"]
            await websocket.send(f":{nick}!{nick}@{nick}.{SERVER} JOIN {words[1]}")
            await websocket.send(f"@emote-only=0;room-id=99 :{SERVER} ROOMSTATE {words[1]}")
            joined.set()
        elif command == "PING" and not state["deaf"]:
            await websocket.send(f":{SERVER} PONG {SERVER} {' '.join(words[1:])}")

    async def run_steps(self, websocket, number, steps, state):
        def filled(line):
            return line.replace("{channel}", state["channel"])
        for step in steps:
            if "send" in step:
                for line in step["send"]:
                    await websocket.send(filled(line))
            elif "batch" in step:
                await websocket.send("\r\n".join(filled(line) for line in step["batch"]) + "\r\n")
            elif "flood" in step:
                first = step.get("from", 0)
                for n in range(first, first + step["flood"]):
                    await websocket.send(filled(chat_line(n)))
            elif "sleep" in step:
                await asyncio.sleep(step["sleep"])
            elif "ping" in step:
                await websocket.send(f"PING :{step['ping']}")
            elif "reconnect" in step:
                await websocket.send(f":{SERVER} RECONNECT")
                await asyncio.sleep(0.2)
                await websocket.close()
            elif "deaf" in step:
                state["deaf"] = True
            elif "drop" in step:
                self.log(number, "drop")
                websocket.transport.abort()
                return
        self.log(number, "script-done")


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log")
    parser.add_argument("--cert", help="PEM certificate chain: serve wss")
    parser.add_argument("--key", help="PEM private key for --cert")
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        server = Server(json.load(f), args.log)
    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    loop.add_signal_handler(signal.SIGINT, stop.set_result, None)
    async with websockets.serve(server.handle, args.host, args.port, ssl=tls,
                                ping_interval=None, max_size=None) as ws_server:
        print(f"PORT {ws_server.sockets[0].getsockname()[1]}", flush=True)
        await stop


if __name__ == "__main__":
    asyncio.run(main())
