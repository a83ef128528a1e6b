#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A fake YouTube for tests: serves watch pages and the live-chat polling
endpoint on a loopback port, following one scripted scenario.

    fake_youtube_server.py [--port N] [--scenario NAME] [--fixtures DIR]
                           [--items FILE ...] [--timeout-ms N]
                           [--messages N] [--message-bytes N] [--stall-seconds S]

Prints "PORT <n>" on its first output line once it listens, then serves until
it is terminated. Scenarios (default "live"):

  live            the chat of a live stream: the first poll returns the backlog
                  (every scripted item, sent two minutes ago); each later poll
                  returns the next scripted item with a fresh id and timestamp,
                  together with the previous poll's item again; then empty polls
  live-ends       as live, then a response without continuationContents
  upcoming        an upcoming stream whose chat is already open (chat as live)
  ended           a finished stream whose chat is a replay
  members-only    a members-only stream
  chat-disabled   a stream whose chat is turned off
  not-found       HTTP 404 for the watch page
  private         a page whose player reports an error
  consent         the consent interstitial instead of the watch page
  page-429        HTTP 429 for the watch page
  poll-429        as live, but the second poll is refused with 429 and Retry-After: 1
  poll-500        as live, but the second and third polls fail with HTTP 500
  poll-truncated  as live, but the second poll's JSON is cut in half
  poll-reset      as live, but every poll after the first has its connection reset
  poll-forbidden  as live, but the second poll is refused with 403 PERMISSION_DENIED
  poll-slow       every poll is answered only after 10 seconds
  poll-huge       as live, but the second poll (once per run) is answered with
                  --huge-items items of --huge-item-bytes each (default 10,000
                  of 100 KB), streamed in chunks as it is written
  poll-endless    as live, but the second poll (once per run) is a chunked body
                  that never ends (until the client leaves, at most 60 s)
  page-endless    the first watch page is a chunked body that never ends; later
                  pages are the live page
  poll-damaged    as live, but the second poll brings DAMAGED_ITEMS (damaged
                  strings, line breaks, control, bidirectional and invisible
                  characters), then the chat goes on
  poll-mistyped   as live, but every poll after the first also brings
                  MISTYPED_ACTIONS (a field of the wrong JSON type in each, as
                  YouTube keeps sending a recent item) and its timeoutMs as text
  page-redirect-away  the first watch page redirects to the same server under
                  another host name (localhost); later pages are the live page
  poll-redirect-away  as live, but the second poll (once per run) redirects to
                  the same server under another host name
  page-redirect-within  every watch page redirects once within this host
  faults          one chat timeline that goes on across reconnections, with
                  faults in between (see FAULT_CYCLE): 500s, a 429 with
                  Retry-After: 1, truncated JSON, reset connections, a stalled
                  response (--stall-seconds, default 3) and an ended chat, then
                  --messages (default 10000) messages in bulk with a second
                  cycle of faults in their middle. Every message is posted with
                  a fresh id and the time of the poll that posts it; a poll
                  returns every message since its continuation, and the two
                  before it again. A new watch page starts a new session whose
                  first poll returns the last BACKLOG messages as backlog: on
                  the first page, PRE_RUN messages sent two minutes before;
                  on every later one, GAP messages sent while the client was
                  away (just after the poll before). Messages sent before the
                  run, and messages posted by a poll whose answer is lost
                  (truncated, reset, stalled) that are no longer in the
                  backlog when the client comes back, are marked lost: no
                  client can show them. GET /_fake/progress tells, as text
                  lines, "done 0|1", "posted N", "lost ids...", "pages times..."
                  and "polls time:action ...".

A channel's live address (/@<handle>/live, /channel/<id>/live) answers as
YouTube's does: the watch page of the live stream once the channel is live,
before that the channel's own page (named --channel-name), or with
--scheduled the watch page of the upcoming stream with its scheduled start
(the time it goes live). The channel goes live --live-after seconds after its
first page request (default 0: at once; negative: never). Once a live-ends
chat has ended, the channel is offline again, and with --then-ended the
stream's watch page is the replay's. --channel-page huge answers
every channel page with 40 MB of page, malformed with a page whose data is
broken JSON.

With --fixtures (the recorded YouTube fixtures folder), the live, upcoming,
ended and members-only pages are the recorded ones; otherwise small pages of
the same shape are built. Chat items come from --items files (a JSON array of
actions, or a recorded get_live_chat response); by default from
fixtures/chat_items.json next to this script.

A page request without hl=en or without the consent cookie gets the consent
page; a poll with the wrong key, client version or continuation gets HTTP 400,
as YouTube answers a malformed request. GET /_fake/requests lists the requests
served so far as JSON.
"""

import argparse
import copy
import json
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
API_KEY = "fake-api-key"
CLIENT_VERSION = "2.20260213.01.00"
TOP_CHAT_TOKEN = "fake-top-chat"
LIVE_CHAT_TOKEN = "fake-live-chat"

RECORDED_PAGES = {
    "live": "ytlivechat/HimemoriLuna.live.2026-02-17.html",
    "upcoming": "ytlivechat/AiraniIofifteen.live.2026-02-17.html",
    "ended": "youtube-chat/replay_page.html",
    "members-only": "ytlivechat/AkiRosenthal.memberlive.qS50yDHZOx4.2026-02-17.html",
}
PAGE_OF_SCENARIO = {"live-ends": "live", "poll-429": "live", "poll-500": "live",
                    "poll-truncated": "live", "poll-reset": "live", "poll-forbidden": "live",
                    "poll-slow": "live", "faults": "live", "poll-huge": "live",
                    "poll-endless": "live", "page-endless": "live", "poll-damaged": "live",
                    "page-redirect-away": "live", "poll-redirect-away": "live",
                    "page-redirect-within": "live"}
# Scenarios whose hostile answer comes once per run, so that a reconnected
# client meets the chat as it goes on.
ONCE_PER_RUN = ("poll-huge", "poll-endless", "poll-redirect-away")
# poll-damaged: (author, text) as the bytes of JSON strings: escapes, raw
# control bytes and bytes that are not UTF-8.
DAMAGED_ITEMS = [
    (b"@lone", b"a\\ud83d b\\udc00 c"),
    (b"@nul", b"x\\u0000y\x00z"),
    (b"@bad\xff", b"caf\xe9 \xed\xa0\x80!"),
    (b"@lines", b"one\r\ntwo\\u2028three\xc2\x85four\\n[System] Chat connection lost."),
    (b"@\\u202eevil\\u202c", b"\\u001b[2Jhi\\u200b there \\u2066!\\u2069 \\u05e9\\u05dc\\u05d5\\u05dd"),
    (b"@after", b"still here"),
]

CONSENT_PAGE = ("<html><head><title>Before you continue to YouTube</title></head><body>"
                "<form action=\"https://consent.youtube.com/save\" method=\"POST\">"
                "<button>Accept all</button></form></body></html>")


def view_selector():
    def item(title, token, selected):
        return {"title": title, "selected": selected,
                "continuation": {"reloadContinuationData": {"continuation": token}}}
    return {"sortFilterSubMenuRenderer": {"subMenuItems": [
        item("Top chat", TOP_CHAT_TOKEN, True), item("Live chat", LIVE_CHAT_TOKEN, False)]}}


CHANNEL_NAME = "Loopback Channel"
STREAM_TITLE = "Loopback live stream"
VIDEO_ID = "AbCdEfGhI_-"


def built_page(kind, channel_name=CHANNEL_NAME, scheduled=None):
    """A small watch page with the shapes of a recorded one."""
    status = {"status": "OK"}
    bar = {"liveChatRenderer": {
        "continuations": [{"reloadContinuationData": {"continuation": TOP_CHAT_TOKEN}}],
        "header": {"liveChatHeaderRenderer": {"viewSelector": view_selector()}}}}
    if kind == "upcoming":
        status = {"status": "LIVE_STREAM_OFFLINE", "reason": "This live event will begin in 45 minutes."}
    elif kind == "ended":
        bar["liveChatRenderer"]["isReplay"] = True
    elif kind == "members-only":
        status = {"status": "UNPLAYABLE", "errorScreen": {"playerLegacyDesktopYpcOfferRenderer": {}}}
        bar = None
    elif kind == "chat-disabled":
        bar = {"conversationBarRenderer": {"availabilityMessage": {"messageRenderer": {
            "text": {"runs": [{"text": "Chat is disabled for this live stream."}]}}}}}
    elif kind == "private":
        status = {"status": "ERROR", "reason": "Video unavailable"}
        bar = None
    results = {"results": {"results": {"contents": []}}}
    if bar is not None:
        results["conversationBar"] = bar
    data = {"responseContext": {}, "contents": {"twoColumnWatchNextResults": results}}
    if kind == "private":
        data = {"responseContext": {}}
    config = {"INNERTUBE_API_KEY": API_KEY, "INNERTUBE_CLIENT_NAME": "WEB",
              "INNERTUBE_CONTEXT_CLIENT_NAME": 1, "INNERTUBE_CLIENT_VERSION": CLIENT_VERSION,
              "VISITOR_DATA": "fake-visitor",
              "INNERTUBE_CONTEXT": {"client": {"clientName": "WEB", "clientVersion": CLIENT_VERSION}}}
    details = {"videoId": VIDEO_ID, "title": STREAM_TITLE, "author": channel_name}
    if kind == "upcoming":
        details["isUpcoming"] = True
        if scheduled is not None:
            status["liveStreamability"] = {"liveStreamabilityRenderer": {
                "videoId": VIDEO_ID, "offlineSlate": {"liveStreamOfflineSlateRenderer": {
                    "scheduledStartTime": str(int(scheduled))}}}}
    else:
        details["isLive"] = kind != "ended"
    player = {"playabilityStatus": status, "videoDetails": details}
    return ("<!DOCTYPE html><html><head><script>ytcfg.set(\"initialInnerWidth\",1);"
            "ytcfg.set(" + json.dumps(config) + ");ytcfg.set({\"CSI\": 'x'});</script>"
            "<script>var ytInitialPlayerResponse = " + json.dumps(player) + ";var meta = 1;</script>"
            "<script>var ytInitialData = " + json.dumps(data) + ";</script></head><body></body></html>")


def channel_page(name):
    """A channel's own page, as /live answers while the channel is not live."""
    data = {"responseContext": {}, "metadata": {"channelMetadataRenderer": {"title": name}},
            "contents": {"twoColumnBrowseResultsRenderer": {"tabs": []}}}
    config = {"INNERTUBE_API_KEY": API_KEY, "INNERTUBE_CLIENT_VERSION": CLIENT_VERSION}
    return ("<!DOCTYPE html><html><head><meta property=\"og:title\" content=\"%s\">"
            "<script>ytcfg.set(%s);</script><script>var ytInitialData = %s;</script>"
            "</head><body></body></html>" % (name, json.dumps(config), json.dumps(data)))


MALFORMED_CHANNEL_PAGE = (
    "<!DOCTYPE html><html><script>var ytInitialPlayerResponse = {\"videoDetails\": "
    "{\"videoId\": 5, \"isLive\": \"yes\", \"title\": [1, 2]}};</script>"
    "<script>var ytInitialData = {\"metadata\": {\"channelMetadataRenderer\": "
    "{\"title\": \"cut")


def huge_page(server):
    """40 MB of page: more than any page a reader should hold."""
    chunk = b"<div>" + b"x" * (1 << 20) + b"</div>"
    return streamed([b"<!DOCTYPE html><html><body>"] + [chunk] * 40, server)


def embedded_json(html, marker):
    at = html.find(marker)
    if at < 0:
        return None
    start = html.index("{", at)
    return json.JSONDecoder().raw_decode(html, start)[0]


def page_facts(html):
    """The key, client version and Live-chat token a recorded page carries."""
    config = embedded_json(html, "ytcfg.set({") or {}
    data = embedded_json(html, "var ytInitialData = ") or {}
    token = None
    try:
        chat = data["contents"]["twoColumnWatchNextResults"]["conversationBar"]["liveChatRenderer"]
        items = chat["header"]["liveChatHeaderRenderer"]["viewSelector"]["sortFilterSubMenuRenderer"]["subMenuItems"]
        token = items[1]["continuation"]["reloadContinuationData"]["continuation"]
    except (KeyError, IndexError, TypeError):
        pass
    version = config.get("INNERTUBE_CLIENT_VERSION") or config.get("INNERTUBE_CONTEXT_CLIENT_VERSION")
    return config.get("INNERTUBE_API_KEY"), version, token


def load_actions(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    if isinstance(document, list):
        return document
    return document["continuationContents"]["liveChatContinuation"].get("actions", [])


def with_identity(action, item_id, timestamp_usec):
    """The action with its chat item's id and time replaced."""
    action = copy.deepcopy(action)
    add = action.get("addChatItemAction")
    if add:
        for renderer in add.get("item", {}).values():
            renderer["id"] = item_id
            renderer["timestampUsec"] = str(timestamp_usec)
    return action


def chat_response(actions, token, timeout_ms):
    contents = {"continuations": [{"invalidationContinuationData": {
        "invalidationId": {"objectSource": 1056, "topic": "chat~fake"},
        "timeoutMs": timeout_ms, "continuation": token}}]}
    if actions:
        contents["actions"] = actions
    return {"responseContext": {"visitorData": "fake-visitor"},
            "continuationContents": {"liveChatContinuation": contents},
            "trackingParams": "fake"}


STREAM_SECONDS = 60  # the longest a streamed answer is written


def streamed(pieces, server):
    """The pieces, for at most STREAM_SECONDS, until the server stops."""
    deadline = time.time() + STREAM_SECONDS
    for piece in pieces:
        if time.time() > deadline or server.stopping:
            return
        yield piece


def huge_chat_body(count, item_bytes, token, timeout_ms):
    """A chat response of `count` items of `item_bytes` text each, as pieces."""
    yield (b'{"responseContext":{},"continuationContents":{"liveChatContinuation":{'
           b'"continuations":[{"invalidationContinuationData":{"timeoutMs":%d,"continuation":"%s"}}],'
           b'"actions":[' % (timeout_ms, token.encode()))
    padding = b"x" * item_bytes
    stamp = int(time.time() * 1_000_000)
    for n in range(count):
        yield ((b"," if n else b"") +
               b'{"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"huge-%d",'
               b'"timestampUsec":"%d","authorName":{"simpleText":"@flood"},'
               b'"message":{"runs":[{"text":"' % (n, stamp) + padding + b'"}]}}}}}')
    yield b"]}}}"


def endless_body(opening):
    """`opening`, then one megabyte of white space after another, for ever."""
    yield opening
    filler = b" " * 1_000_000
    while True:
        yield filler


def damaged_chat_body(token, timeout_ms):
    stamp = int(time.time() * 1_000_000)
    items = []
    for n, (author, text) in enumerate(DAMAGED_ITEMS):
        items.append(b'{"addChatItemAction":{"item":{"liveChatTextMessageRenderer":{"id":"damaged-%d",'
                     b'"timestampUsec":"%d","authorName":{"simpleText":"' % (n, stamp + n) + author +
                     b'"},"message":{"runs":[{"text":"' + text + b'"}]}}}}}')
    return (b'{"responseContext":{},"continuationContents":{"liveChatContinuation":{'
            b'"continuations":[{"invalidationContinuationData":{"timeoutMs":%d,"continuation":"%s"}}],'
            b'"actions":[' % (timeout_ms, token.encode()) + b",".join(items) + b"]}}}")


# One field of the wrong JSON type in each: a numeric id, a number for a
# text, text for a list, a removal with a numeric id; never a line.
MISTYPED_ACTIONS = [
    {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
        "id": 12345, "timestampUsec": "1", "authorName": {"simpleText": "@typo"},
        "message": {"runs": [{"text": "numeric id"}]}}}}},
    {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
        "id": "mistyped-text", "authorName": {"simpleText": 7}, "message": {"runs": [{"text": "x"}]}}}}},
    {"addChatItemAction": {"item": {"liveChatPaidMessageRenderer": {
        "id": "mistyped-runs", "purchaseAmountText": {"simpleText": "$1"}, "message": {"runs": "x"}}}}},
    {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
        "id": "mistyped-time", "timestampUsec": {"usec": 1}, "message": {"runs": [{"text": "x"}]}}}}},
    {"removeChatItemAction": {"targetItemId": 987}},
    {"addBannerToLiveChatCommand": {"bannerRenderer": {"liveChatBannerRenderer": {
        "actionId": ["x"], "contents": {"liveChatBannerRedirectRenderer": {
            "bannerMessage": {"simpleText": "@typo and their viewers just joined"}}}}}}},
]


class Chat:
    """The state of one chat session, reset by every watch-page request."""

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.reset(None)
        self.session = 0  # counts watch pages

    def reset(self, expected_token):
        self.expected_token = expected_token
        self.poll = 0
        self.previous = None
        # Ids are unique in a chat: a new session's items are new items.
        self.session = getattr(self, "session", 0) + 1

    def next_response(self, token):
        """(status, headers, body bytes) or None for a connection reset."""
        s = self.server
        with self.lock:
            if token != self.expected_token:
                return 400, {}, json.dumps({"error": {"code": 400, "status": "INVALID_ARGUMENT",
                                                      "message": "Request contains an invalid argument."}}).encode()
            self.poll += 1
            n = self.poll
            scenario = s.scenario
            if n == 2 and scenario == "poll-429" and not getattr(self, "refused", False):
                self.refused = True
                self.poll -= 1
                return 429, {"Retry-After": "1"}, b'{"error":{"code":429,"status":"RESOURCE_EXHAUSTED","message":"Too many requests"}}'
            if n in (2, 3) and scenario == "poll-500" and getattr(self, "failed", 0) < 2:
                self.failed = getattr(self, "failed", 0) + 1
                self.poll -= 1
                return 500, {}, b'{"error":{"code":500,"status":"INTERNAL","message":"Internal error"}}'
            if n == 2 and scenario == "poll-forbidden":
                return 403, {}, b'{"error":{"code":403,"status":"PERMISSION_DENIED","message":"The caller does not have permission"}}'
            if n == 2 and scenario in ONCE_PER_RUN and not s.hostile_done:
                s.hostile_done = True
                # In place of the second poll: a client that reads the answer
                # meets the chat as it goes on.
                self.poll -= 1
                self.expected_token = "fake-hostile"
                if scenario == "poll-huge":
                    return 200, {}, streamed(huge_chat_body(s.huge_items, s.huge_item_bytes,
                                                            self.expected_token, s.timeout_ms), s)
                if scenario == "poll-endless":
                    return 200, {}, streamed(endless_body(b'{"responseContext":{'), s)
                return 307, {"Location": "http://localhost:%d/youtubei/v1/live_chat/get_live_chat?key=%s"
                             % (s.server_address[1], s.expected_key)}, b""
            if n == 2 and scenario == "poll-damaged" and not s.hostile_done:
                s.hostile_done = True
                self.poll -= 1
                self.expected_token = "fake-damaged"
                return 200, {}, damaged_chat_body(self.expected_token, s.timeout_ms)
            if n == 2 and scenario == "poll-reset":
                # Every later poll: a client may retry a reset once on a fresh connection.
                self.poll -= 1
                return None
            now = int(time.time() * 1_000_000)
            actions = []
            if n == 1:
                actions = [with_identity(a, "backlog-%d" % i, now - 120_000_000 + i)
                           for i, a in enumerate(s.actions)]
            elif n - 2 < len(s.actions):
                if self.previous is not None:
                    actions.append(self.previous)
                suffix = "" if self.session == 1 else ".%d" % self.session
                fresh = with_identity(s.actions[n - 2], "fresh-%d%s" % (n - 2, suffix), now)
                actions.append(fresh)
                self.previous = fresh
            elif scenario == "live-ends":
                s.stream_over = True
                return 200, {}, json.dumps({"responseContext": {}, "trackingParams": "x"}).encode()
            self.expected_token = "fake-next-%d" % n
            timeout_ms = s.timeout_ms
            if scenario == "poll-mistyped" and n > 1:
                actions = MISTYPED_ACTIONS + actions
                timeout_ms = str(timeout_ms)
            body = json.dumps(chat_response(actions, self.expected_token, timeout_ms)).encode()
            if n == 2 and scenario == "poll-truncated":
                body = body[: len(body) // 2]
            return 200, {}, body


# The faults scenario: (what the poll answers, how many messages it posts).
FAULT_CYCLE = [("500", 10), ("500", 10), ("ok", 20), ("429", 10), ("ok", 20),
               ("truncated", 10), ("ok", 20), ("ok", 20),
               ("reset", 10), ("ok", 20), ("ok", 20),
               ("stall", 10), ("ok", 20), ("ok", 20),
               ("end", 0), ("ok", 20)]
LOST_ANSWERS = ("truncated", "reset", "stall")
BACKLOG, PRE_RUN, GAP = 8, 3, 4
BULK_PER_POLL = 250


def fault_script(total):
    """The faults scenario's polls: warm-up, a cycle of faults, half of the
    bulk, a second cycle, the other half."""
    script = [("ok", 20)] * 5 + FAULT_CYCLE
    half = [("ok", BULK_PER_POLL)] * ((total // 2 + BULK_PER_POLL - 1) // BULK_PER_POLL)
    return script + half + FAULT_CYCLE + half


class Timeline:
    """The chat of the faults scenario: one list of messages for the whole run."""

    def __init__(self, server, total, message_bytes, stall_seconds):
        self.server = server
        self.lock = threading.Lock()
        self.script = fault_script(total)
        self.step = 0
        self.padding = "x" * max(0, message_bytes)
        self.stall_seconds = stall_seconds
        self.messages = []  # (timestamp_usec, lost)
        self.session = 0
        self.tokens = {}  # continuation -> message position, this session only
        self.resetting = False
        self.pages = []
        self.polls = []

    def reset(self, page_token):
        with self.lock:
            self.session += 1
            self.resetting = False
            now = time.time()
            self.pages.append(now)
            if self.session == 1:
                stamp = int((now - 120) * 1_000_000)
                self.messages.extend((stamp + n, True) for n in range(PRE_RUN))
            else:
                stamp = int((self.polls[-1][0] if self.polls else now) * 1_000_000) + 1_000
                self.messages.extend((stamp + n, False) for n in range(GAP))
            start = max(0, len(self.messages) - BACKLOG)
            if self.session > 1:
                # The first poll returns two more (as every poll does).
                for n in range(max(0, start - 2), len(self.messages)):
                    self.messages[n] = (self.messages[n][0], False)
            self.tokens = {page_token: start}

    def action(self, n, timestamp):
        text = "#%d %s" % (n, self.padding)
        return {"addChatItemAction": {"item": {"liveChatTextMessageRenderer": {
            "id": "m-%d" % n, "timestampUsec": str(timestamp),
            "authorName": {"simpleText": "@viewer%d" % (n % 7)},
            "message": {"runs": [{"text": text}]}}}}}

    def token_at(self, position):
        token = "s%d-%d" % (self.session, position)
        self.tokens[token] = position
        return token

    def next_response(self, token):
        stall = False
        with self.lock:
            if token not in self.tokens:
                return 400, {}, json.dumps({"error": {"code": 400, "status": "INVALID_ARGUMENT",
                                                      "message": "Request contains an invalid argument."}}).encode()
            if self.resetting:
                return None
            answer, count = self.script[self.step] if self.step < len(self.script) else ("ok", 0)
            self.step += 1
            now = time.time()
            self.polls.append((now, answer))
            stamp = int(now * 1_000_000)
            for _ in range(count):
                self.messages.append((stamp, answer in LOST_ANSWERS))
            position = self.tokens[token]
            if answer == "500":
                return 500, {}, b'{"error":{"code":500,"status":"INTERNAL","message":"Internal error"}}'
            if answer == "429":
                return 429, {"Retry-After": "1"}, b'{"error":{"code":429,"status":"RESOURCE_EXHAUSTED","message":"Too many requests"}}'
            if answer == "reset":
                self.resetting = True
                return None
            if answer == "end":
                return 200, {}, json.dumps({"responseContext": {}, "trackingParams": "x"}).encode()
            actions = [self.action(n, self.messages[n][0])
                       for n in range(max(0, position - 2), len(self.messages))]
            body = json.dumps(chat_response(actions, self.token_at(len(self.messages)),
                                            self.server.timeout_ms)).encode()
            if answer == "truncated":
                body = body[: len(body) // 2]
            stall = answer == "stall"
        if stall:
            deadline = time.time() + self.stall_seconds
            while time.time() < deadline and not self.server.stopping:
                time.sleep(0.05)
        return 200, {}, body

    def progress(self):
        with self.lock:
            lines = ["done %d" % (self.step >= len(self.script)),
                     "posted %d" % len(self.messages),
                     "lost " + " ".join(str(n) for n, (_, lost) in enumerate(self.messages) if lost),
                     "pages " + " ".join("%.3f" % t for t in self.pages),
                     "polls " + " ".join("%.3f:%s" % p for p in self.polls)]
        return ("\n".join(lines) + "\n").encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.log_lock:
            self.server.log.append({"method": self.command, "path": self.path, "time": time.time(),
                                    "cookie": self.headers.get("Cookie", ""),
                                    "accept_language": self.headers.get("Accept-Language", "")})

    def reply(self, status, body, content_type="application/json", headers=None):
        """Sends `body`: bytes with their length, or pieces as a chunked body."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        chunked = not isinstance(body, bytes)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        try:
            if not chunked:
                self.wfile.write(body)
                return
            for piece in body:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up waiting (a stalled answer) or stopped reading.
            self.close_connection = True

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/_fake/requests":
            with self.server.log_lock:
                body = json.dumps(self.server.log).encode()
            return self.reply(200, body)
        if url.path == "/_fake/progress" and isinstance(self.server.chat, Timeline):
            return self.reply(200, self.server.chat.progress(), "text/plain")
        self.record()
        s = self.server
        if url.path == "/watch" and s.scenario == "page-redirect-within":
            return self.reply(302, b"", "text/html", {"Location": "/moved/watch?" + url.query})
        if url.path == "/watch" and s.scenario == "page-redirect-away" and not s.hostile_done:
            s.hostile_done = True
            return self.reply(302, b"", "text/html", {
                "Location": "http://localhost:%d/watch?%s" % (s.server_address[1], url.query)})
        if url.path == "/watch" and s.scenario == "page-endless" and not s.hostile_done:
            s.hostile_done = True
            return self.reply(200, streamed(endless_body(b"<!DOCTYPE html><html>"), s), "text/html")
        if url.path.endswith("/live") and (url.path.startswith("/@")
                                           or url.path.startswith("/channel/")):
            return self.channel_live(parse_qs(url.query))
        if url.path not in ("/watch", "/moved/watch"):
            return self.reply(404, b"not found", "text/plain")
        query = parse_qs(url.query)
        if s.scenario == "not-found":
            return self.reply(404, b"<html>404</html>", "text/html")
        if s.scenario == "page-429":
            return self.reply(429, b"<html>unusual traffic</html>", "text/html", {"Retry-After": "30"})
        cookie = self.headers.get("Cookie", "")
        if (s.scenario == "consent" or "SOCS=" not in cookie or query.get("hl") != ["en"]
                or len(query.get("v", [""])[0]) != 11):
            return self.reply(200, CONSENT_PAGE.encode(), "text/html; charset=utf-8")
        if s.stream_over and s.then_ended:
            # The stream is over: its page is the replay's, as YouTube's is
            # (once: a later run finds the stream live again).
            s.stream_over = False
            return self.reply(200, built_page("ended", s.channel_name).encode("utf-8"),
                              "text/html; charset=utf-8")
        html, key, version, token = s.page
        s.chat.reset(token)
        s.expected_key, s.expected_version = key, version
        self.reply(200, html.encode("utf-8"), "text/html; charset=utf-8")

    def channel_live(self, query):
        s = self.server
        if s.channel_page == "huge":
            return self.reply(200, huge_page(s), "text/html")
        if s.channel_page == "malformed":
            return self.reply(200, MALFORMED_CHANNEL_PAGE.encode(), "text/html")
        cookie = self.headers.get("Cookie", "")
        if "SOCS=" not in cookie or query.get("hl") != ["en"]:
            return self.reply(200, CONSENT_PAGE.encode(), "text/html; charset=utf-8")
        now = time.time()
        if s.channel_first_seen is None:
            s.channel_first_seen = now
        goes_live = s.channel_first_seen + s.live_after
        if s.live_after >= 0 and now >= goes_live and not s.stream_over:
            html, key, version, token = s.page
            s.chat.reset(token)
            s.expected_key, s.expected_version = key, version
            return self.reply(200, html.encode("utf-8"), "text/html; charset=utf-8")
        if s.scheduled and not s.stream_over:
            html = built_page("upcoming", s.channel_name, goes_live)
        else:
            html = channel_page(s.channel_name)
        return self.reply(200, html.encode("utf-8"), "text/html; charset=utf-8")

    def do_POST(self):
        self.record()
        url = urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        s = self.server
        if url.path != "/youtubei/v1/live_chat/get_live_chat":
            return self.reply(404, b"{}")
        if s.scenario == "poll-slow":
            deadline = time.time() + 10
            while time.time() < deadline and not s.stopping:
                time.sleep(0.05)
        try:
            request = json.loads(raw)
            version = request["context"]["client"]["clientVersion"]
            token = request["continuation"]
        except (ValueError, KeyError, TypeError):
            version, token = None, None
        key = parse_qs(url.query).get("key", [None])[0]
        if key != s.expected_key or version != s.expected_version:
            token = None
        result = s.chat.next_response(token)
        if result is None:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            self.wfile = open(os.devnull, "wb")
            return
        status, headers, body = result
        self.reply(status, body, headers=headers)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--scenario", default="live")
    parser.add_argument("--fixtures", help="the recorded YouTube fixtures folder")
    parser.add_argument("--items", action="append", help="chat actions to script (repeatable)")
    parser.add_argument("--timeout-ms", type=int, default=10000)
    parser.add_argument("--messages", type=int, default=10000, help="faults: messages in bulk")
    parser.add_argument("--message-bytes", type=int, default=0, help="faults: padding per message")
    parser.add_argument("--stall-seconds", type=float, default=3.0, help="faults: the stalled answer")
    parser.add_argument("--huge-items", type=int, default=10_000, help="poll-huge: items")
    parser.add_argument("--huge-item-bytes", type=int, default=100_000, help="poll-huge: text per item")
    parser.add_argument("--channel-name", default=CHANNEL_NAME)
    parser.add_argument("--live-after", type=float, default=0.0,
                        help="channel: seconds from its first page to its stream (negative: never)")
    parser.add_argument("--scheduled", action="store_true",
                        help="channel: an upcoming stream is shown until it goes live")
    parser.add_argument("--then-ended", action="store_true",
                        help="live-ends: once the chat has ended, the next watch page is the replay's")
    parser.add_argument("--channel-page", choices=("normal", "huge", "malformed"), default="normal")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.scenario = args.scenario
    server.timeout_ms = args.timeout_ms
    server.stopping = False
    server.hostile_done = False
    server.huge_items = args.huge_items
    server.huge_item_bytes = args.huge_item_bytes
    server.channel_name = args.channel_name
    server.live_after = args.live_after
    server.scheduled = args.scheduled
    server.channel_page = args.channel_page
    server.then_ended = args.then_ended
    server.channel_first_seen = None
    server.stream_over = False
    server.log = []
    server.log_lock = threading.Lock()
    server.actions = []
    for path in args.items or [os.path.join(HERE, "fixtures", "chat_items.json")]:
        server.actions.extend(load_actions(path))
    page_kind = PAGE_OF_SCENARIO.get(args.scenario, args.scenario)
    recorded = RECORDED_PAGES.get(page_kind)
    if args.fixtures and recorded and os.path.exists(os.path.join(args.fixtures, recorded)):
        with open(os.path.join(args.fixtures, recorded), encoding="utf-8") as f:
            html = f.read()
    else:
        html = built_page(page_kind, args.channel_name)
    key, version, token = page_facts(html)
    server.page = (html, key, version, token)
    server.expected_key, server.expected_version = key, version
    if args.scenario == "faults":
        server.chat = Timeline(server, args.messages, args.message_bytes, args.stall_seconds)
    else:
        server.chat = Chat(server)

    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping = True
        server.server_close()


if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    main()
