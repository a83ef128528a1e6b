#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A speech server that speaks SSIP on a Unix socket and misbehaves on purpose
when asked for its lists, for tests of what a client takes from a server.

    hostile_ssip_server.py SOCKET MODE [COUNT] [DELAY]

MODE says what LIST SYNTHESIS_VOICES and LIST OUTPUT_MODULES get:
    voices COUNT         COUNT distinct voices, one module ("hostile")
    modules COUNT DELAY  COUNT modules, each voice list sent after DELAY seconds
    flood                voice lines as fast as the client reads them, never ending
    trickle              a voice line every 0.1 s, never ending
Every other command is answered "208 OK". Prints READY once it listens.
"""

import os
import socket
import sys
import threading
import time


def voice_lines(count):
    return "".join(f"249-Voice {i}\txx\tnone\r\n" for i in range(count)) + "249 OK VOICE LIST SENT\r\n"


def serve(conn, mode, count, delay):
    buffer = b""
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                return
            buffer += chunk
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                command = line.decode("utf-8", "replace").upper()
                if command.startswith("LIST OUTPUT_MODULES"):
                    modules = count if mode == "modules" else 1
                    names = [f"module{i}" for i in range(modules)] if mode == "modules" else ["hostile"]
                    conn.sendall(("".join(f"250-{n}\r\n" for n in names) +
                                  "250 OK MODULE LIST SENT\r\n").encode())
                elif command.startswith("LIST SYNTHESIS_VOICES"):
                    if mode == "voices":
                        conn.sendall(voice_lines(count).encode())
                    elif mode == "modules":
                        time.sleep(delay)
                        conn.sendall(voice_lines(2).encode())
                    elif mode == "flood":
                        block = "".join(f"249-Voice {i}\txx\tnone\r\n" for i in range(1000)).encode()
                        while True:
                            conn.sendall(block)
                    elif mode == "trickle":
                        i = 0
                        while True:
                            conn.sendall(f"249-Voice {i}\txx\tnone\r\n".encode())
                            i += 1
                            time.sleep(0.1)
                else:
                    conn.sendall(b"208 OK\r\n")
    except OSError:
        return
    finally:
        conn.close()


def main():
    path, mode = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print("READY", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode, count, delay), daemon=True).start()


if __name__ == "__main__":
    main()
