#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""fake_youtube_server.py with chat messages that appear at a steady pace.

Takes the options of fake_youtube_server.py, plus:
    --count N        messages in all (default 200)
    --period-ms N    time between two messages (default 50)

Message i (0, 1, ...) becomes available period * i after the first chat poll
plus a short lead-in, whatever the client's polling pace; each poll returns
every message that has become available since the last one. Its author is
"@pace" and its text "m<i> <unix time of availability, in milliseconds>", so
the receiving side can tell how long each message took to reach it.
"""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "adapters", "youtube"))
import fake_youtube_server as fake  # noqa: E402

LEAD_IN_SECONDS = 0.3


def take_option(name, default):
    if name in sys.argv:
        index = sys.argv.index(name)
        value = sys.argv[index + 1]
        del sys.argv[index:index + 2]
        return value
    return default


COUNT = int(take_option("--count", "200"))
PERIOD = int(take_option("--period-ms", "50")) / 1000.0


def paced_item(index, available):
    return {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
        "message": {"runs": [{"text": "m%d %d" % (index, round(available * 1000))}]},
        "authorName": {"simpleText": "@pace"}, "id": "paced-%d" % index,
        "timestampUsec": str(int(available * 1_000_000)), "authorExternalChannelId": "UCpace"}}}}


class PacedChat(fake.Chat):
    def __init__(self, server):
        self.lock = threading.Lock()
        self.server = server
        self.reset(None)

    def reset(self, expected_token):
        self.expected_token = expected_token
        self.poll = 0
        self.start = None
        self.sent = 0

    def next_response(self, token):
        with self.lock:
            if token != self.expected_token:
                return 400, {}, b'{"error": {"code": 400, "status": "INVALID_ARGUMENT"}}'
            self.poll += 1
            now = time.time()
            if self.start is None:
                self.start = now + LEAD_IN_SECONDS
            actions = []
            while self.sent < COUNT and self.start + self.sent * PERIOD <= now:
                actions.append(paced_item(self.sent, self.start + self.sent * PERIOD))
                self.sent += 1
            self.expected_token = "paced-next-%d" % self.poll
            body = fake.chat_response(actions, self.expected_token, self.server.timeout_ms)
            return 200, {}, json.dumps(body).encode()


fake.Chat = PacedChat

if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    fake.main()
