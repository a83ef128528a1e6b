// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/zavro_speech_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "support/fake_aggregor_process.h"

namespace orlune::zavro_client {
namespace {

using namespace std::chrono_literals;
using adapters::websocket::make_websocket_connector;
using test_support::FakeAggregor;
using test_support::LogLine;

// Expected lines in the form Recorder writes them. The tests run a real client against a fake
// service: the recorder shows what the client reported, the service's log shows what reached the
// other side, and most tests compare both.
const std::string CONNECTED = "status:status:Connected to ZAVRO aggregor.";
// The start of the line; the cause follows it. The text says 3 seconds even in tests that set a
// much shorter delay.
const std::string LOST = "status:warning:ZAVRO connection lost. Reconnecting in 3 seconds: ";

// Turns every callback into one line: "voices:A|B", "status:{level}:{message}",
// "audio:{file type}:{clip}".
class Recorder {
public:
    // The callbacks hold a pointer to this recorder, so it must outlive the client. The tests
    // declare it first, which destroys it last.
    ZavroCallbacks callbacks() {
        return {
            .voices =
                [this](std::vector<std::string> voices) {
                    std::string line = "voices:";
                    for (std::size_t i = 0; i < voices.size(); ++i) {
                        line += (i ? "|" : "") + voices[i];
                    }
                    add(line);
                },
            .audio = [this](std::string type,
                            std::string clip) { add("audio:" + type + ":" + clip); },
            .status = [this](std::string level,
                             std::string message) { add("status:" + level + ":" + message); },
        };
    }

    // Callbacks arrive while the test's thread is waiting or reading, so the line is added under
    // the lock and the waiters are woken.
    void add(std::string line) {
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(line));
        _changed.notify_all();
    }

    // Returns a copy, so the caller can go through it while more lines arrive.
    std::vector<std::string> lines() {
        std::lock_guard lock(_mutex);
        return _lines;
    }

    // The lines that start with the prefix.
    std::vector<std::string> starting(std::string_view prefix) {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Waits until at least `count` lines start with the prefix.
    bool wait_for(std::string_view prefix, std::size_t count = 1,
                  std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(_mutex);
        // Counts from the first line ever recorded, so a line that came before the call is not
        // missed. It also means that waiting for a second occurrence needs a count of 2, not 1.
        return _changed.wait_for(lock, timeout, [&] {
            return static_cast<std::size_t>(
                       std::count_if(_lines.begin(), _lines.end(),
                                     [&](auto& l) { return l.starts_with(prefix); })) >= count;
        });
    }

private:
    // Guards _lines.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
};

// Shortens the reconnect delay and the receive turn so that the tests don't wait for the usual
// times; the other timings keep their defaults.
ZavroTimings fast(std::chrono::milliseconds reconnect_delay = 300ms) {
    ZavroTimings timings;
    timings.reconnect_delay = reconnect_delay;
    timings.receive_turn = 100ms;
    return timings;
}

// The text messages the service received on one connection.
std::vector<std::string> received(const FakeAggregor& aggregor, const std::string& connection) {
    std::vector<std::string> texts;
    // In a log line, field 0 is the connection's number as text, field 1 the event and field 2,
    // for "recv", the message.
    for (const LogLine& line : aggregor.events("recv")) {
        if (line[0] == connection) {
            texts.push_back(line[2]);
        }
    }
    return texts;
}

// The exact request expected for the voice Anna: speech("one", "1") is {"user": 4, "request":
// "Anna: one", "id": "1"}.
std::string speech(const std::string& text, const std::string& id) {
    return R"({"user": 4, "request": "Anna: )" + text + R"(", "id": ")" + id + "\"}";
}

// Gives the log's size when the line is missing, so a missing line on the left of a less-than
// check fails it.
std::ptrdiff_t position(const std::vector<LogLine>& log, const LogLine& wanted) {
    return std::find(log.begin(), log.end(), wanted) - log.begin();
}

TEST(ZavroSpeechClient, SaysHelloDeliversVoicesAndSendsOneRequestAtATime) {
    // The delayed replies leave a gap in which a second request sent too early would show in the
    // log.
    FakeAggregor aggregor(
        {"--voices", R"([" Anna ", {"name": "Bert"}, ""])", "--reply-delay", "0.3"});
    Recorder recorder;
    ZavroSpeechClient client(aggregor.uri("anna:s3cret%21@"), recorder.callbacks(),
                             make_websocket_connector(), fast());
    // That no id is used up shows further down, where "one" goes out with id 1.
    client.speak("Anna", "before the connection");  // dropped, and uses no id
    client.start();
    ASSERT_TRUE(recorder.wait_for("voices:Anna|Bert"));
    ASSERT_TRUE(recorder.wait_for(CONNECTED));
    client.speak("Anna", "one");
    client.speak(" Anna ", " two ");
    client.speak("Anna", " ");  // dropped
    ASSERT_TRUE(recorder.wait_for("audio:", 2));
    EXPECT_EQ(recorder.starting("audio:"),
              (std::vector<std::string>{"audio:wav:Anna: one", "audio:wav:Anna: two"}));

    EXPECT_EQ(received(aggregor, "1"),
              (std::vector<std::string>{R"({"user": 4})", speech("one", "1"), speech("two", "2")}));
    // The second request left only after the first one's answer.
    const auto log = aggregor.log();
    // The request for "two" is known to be in the log from the check above, so this compares two
    // real positions.
    EXPECT_LT(position(log, {"1", "send", "audio", "q_1_x"}),
              position(log, {"1", "recv", speech("two", "2")}));
    // The header is the Base64 form of the user and password from the URI, with %21 already
    // decoded to "!".
    EXPECT_EQ(aggregor.events("open").at(0).at(3), "Basic YW5uYTpzM2NyZXQh");

    client.close();
    // Closing ends with an empty voice list, so the receiver is not left with voices that are
    // gone.
    EXPECT_EQ(recorder.lines().back(), "voices:");
}

TEST(ZavroSpeechClient, AnswersFinishTheirRequestOnlyWhenTheyNameIt) {
    FakeAggregor aggregor;
    Recorder recorder;
    ZavroSpeechClient client(aggregor.uri(), recorder.callbacks(), make_websocket_connector(),
                             fast());
    client.start();
    ASSERT_TRUE(recorder.wait_for(CONNECTED));
    // Requests go out one at a time, so "last" is spoken only if each of the five before it was
    // finished by its own kind of answer. Together they use the ids 1 to 6.
    for (const char* text : {"!abort", "!double", "!warning", "!error", "!json-frame", "last"}) {
        client.speak("Anna", text);
    }
    ASSERT_TRUE(recorder.wait_for("audio:wav:Anna: last"));
    EXPECT_EQ(
        recorder.starting("audio:"),
        (std::vector<std::string>{"audio:wav:first", "audio:mp3:ID3", "audio:wav:Anna: last"}));
    EXPECT_EQ(
        recorder.starting("status:"),
        (std::vector<std::string>{CONNECTED, "status:warning:careful", "status:error:failed"}));

    // An error naming its request under "id" only is reported but finishes nothing.
    client.speak("Anna", "!error-id");
    client.speak("Anna", "never");
    // The count is 2 because "!error" above already gave this line once.
    ASSERT_TRUE(recorder.wait_for("status:error:failed", 2));
    // Time enough for "never" to go out if the error had finished its request. Request 7 must
    // still be the last text the service received.
    std::this_thread::sleep_for(500ms);
    const auto texts = received(aggregor, "1");
    EXPECT_EQ(texts.back(), speech("!error-id", "7"));
    client.close();
}

// The delay is 30 seconds but the third connection must be there within 3, so a normal close can't
// have waited for it. Each ended connection also clears the voices before the next one reports
// itself.
TEST(ZavroSpeechClient, NormalCloseReconnectsAtOnceWithANewHello) {
    FakeAggregor aggregor({"--connections", "close,close,serve"});
    Recorder recorder;
    ZavroSpeechClient client(aggregor.uri(), recorder.callbacks(), make_websocket_connector(),
                             fast(30s));
    client.start();
    ASSERT_TRUE(recorder.wait_for(CONNECTED, 3, 3s));
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{CONNECTED, "voices:", CONNECTED, "voices:", CONNECTED}));
    // Each hello was written before its report; the service may log it a moment later.
    ASSERT_TRUE(
        aggregor.wait_for_log([&](const auto&) { return aggregor.events("recv").size() >= 3; }));
    for (const std::string connection : {"1", "2", "3"}) {
        EXPECT_EQ(received(aggregor, connection), std::vector<std::string>{R"({"user": 4})"});
    }
    client.close();
}

// Each way of breaking the connection gets a new service and client, so connection numbers and
// request ids start again at 1 in each case.
TEST(ZavroSpeechClient, AbnormalEndsWarnThenReconnectAfterTheDelayWithNothingCarriedOver) {
    struct Case {
        std::string steer;
        std::string error;
    };
    const Case cases[] = {
        {"!drop", "connection lost: "},
        {"!close-1011", "the service closed the connection with code 1011: internal error"},
        {"!raw [1, 2]", "the service sent a text message that is not a JSON object"},
    };
    for (const Case& c : cases) {
        FakeAggregor aggregor;
        Recorder recorder;
        ZavroSpeechClient client(aggregor.uri(), recorder.callbacks(), make_websocket_connector(),
                                 fast(400ms));
        client.start();
        ASSERT_TRUE(recorder.wait_for(CONNECTED));
        client.speak("Anna", c.steer);
        // Waits for the service's side to be closed, so that the next request can't be sent on the
        // old connection.
        ASSERT_TRUE(aggregor.wait_for_log([](const auto& log) {
            return std::any_of(log.begin(), log.end(), [](auto& l) { return l[1] == "closed"; });
        }));
        client.speak("Anna", "queued");  // accepted during the wait, then discarded
        ASSERT_TRUE(recorder.wait_for(LOST));
        const auto warned = std::chrono::steady_clock::now();
        ASSERT_TRUE(recorder.wait_for(CONNECTED, 2));
        // The 400 ms delay may already be running when this thread sees the warning, so the check
        // allows 50 ms less.
        EXPECT_GE(std::chrono::steady_clock::now() - warned, 350ms) << c.steer;
        // Only the beginning is compared, since the rest of a "connection lost" text is not fixed
        // here.
        EXPECT_TRUE(recorder.starting(LOST).at(0).starts_with(LOST + c.error))
            << recorder.starting(LOST).at(0);

        client.speak("Anna", "after");
        ASSERT_TRUE(recorder.wait_for("audio:wav:Anna: after")) << c.steer;
        // The id is 3 because the steering request took 1 and the discarded one took 2: ids go on
        // across connections. That nothing else stands between the hello and "after" proves that
        // "queued" was not carried over.
        EXPECT_EQ(received(aggregor, "2"),
                  (std::vector<std::string>{R"({"user": 4})", speech("after", "3")}))
            << c.steer;
        EXPECT_EQ(recorder.starting("audio:").size(), 1u) << c.steer;
        client.close();
    }
}

TEST(ZavroSpeechClient, AFailingCallbackEndsTheConnectionLikeAnyOtherFailure) {
    FakeAggregor aggregor({"--voices", R"(["Anna"])"});
    Recorder recorder;
    ZavroCallbacks callbacks = recorder.callbacks();
    // Atomic because the callback runs while the test's own thread is busy waiting.
    std::atomic<bool> failed_once = false;
    callbacks.voices = [&](std::vector<std::string> voices) {
        // Only the first list with voices throws. Empty lists pass, and the second connection must
        // succeed to show that the client recovered.
        if (!voices.empty() && !failed_once.exchange(true)) {
            throw std::runtime_error("handler broke");
        }
    };
    ZavroSpeechClient client(aggregor.uri(), callbacks, make_websocket_connector(), fast(100ms));
    client.start();
    ASSERT_TRUE(recorder.wait_for(CONNECTED, 2));
    // There are no "voices:" lines because the replaced callback records nothing. The exception's
    // text appears as the cause of the lost connection.
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{CONNECTED, LOST + "handler broke", CONNECTED}));
    EXPECT_EQ(aggregor.events("open").size(), 2u);
    client.close();
}

// Unlike a lost connection, a refusal is final. The error gives the status code, the reason and
// the body with the blanks around it removed.
TEST(ZavroSpeechClient, RefusedHandshakeGivesOneErrorAndNoFurtherAttempt) {
    FakeAggregor aggregor({"--connections", "refuse", "--refuse-reason", "Token Needed",
                           "--refuse-body", "  bad token \n"});
    Recorder recorder;
    ZavroSpeechClient client(aggregor.uri("anna:s3cret@"), recorder.callbacks(),
                             make_websocket_connector(), fast(100ms));
    client.start();
    ASSERT_TRUE(recorder.wait_for("voices:"));
    // Four times the reconnect delay, so a further attempt would show in the lines and in the
    // service's log.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{"status:error:ZAVRO connection failed: server rejected "
                                        "WebSocket connection: HTTP 401 Token Needed bad token",
                                        "voices:"}));
    EXPECT_EQ(aggregor.events("open").size(), 1u);
    client.close();
}

TEST(ZavroSpeechClient, RefusedPortWarnsUntilCloseWithoutShowingThePassword) {
    // Nothing listens on this port, so each attempt fails before a handshake.
    const std::string uri =
        "ws://anna:s3cret%21@127.0.0.1:" + std::to_string(test_support::unused_port()) + "/";
    Recorder recorder;
    ZavroSpeechClient client(uri, recorder.callbacks(), make_websocket_connector(), fast(150ms));
    client.start();
    // Three warnings show that the client goes on trying after a failed attempt.
    ASSERT_TRUE(recorder.wait_for(LOST, 3));
    client.speak("Anna", "dropped");  // not connected

    // close during the reconnect wait returns promptly.
    const auto begin = std::chrono::steady_clock::now();
    client.close();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms);
    const auto lines = recorder.lines();
    EXPECT_EQ(lines.back(), "voices:");
    for (const std::string& line : lines) {
        // No other kind of line may appear; the request made without a connection must not produce
        // one either.
        EXPECT_TRUE(line == "voices:" || line.starts_with(LOST)) << line;
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    }
    // Two reconnect delays: a client that was still trying would have added another warning by
    // then.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.lines(), lines);
}

TEST(ZavroSpeechClient, FailureTextsShowTheUriWithoutItsPassword) {
    const std::string uri = "ws://anna:s3cret%21@localhost:1/";
    Recorder recorder;
    // A connector that names the URI and the decoded password in its error.
    WebSocketConnector connector =
        [](const std::string& opened,
           const WebSocketOptions&) -> std::shared_ptr<WebSocketConnection> {
        // The error holds the password in both forms, encoded inside the URI and decoded on its
        // own, so both have to be masked.
        throw WebSocketError(WebSocketFailure::other, "cannot open " + opened + " as s3cret!");
    };
    ZavroSpeechClient client(uri, recorder.callbacks(), connector, fast(100ms));
    client.start();
    ASSERT_TRUE(recorder.wait_for(LOST));
    client.close();
    // Inside the URI the password is left out together with its colon; where it stands alone it
    // becomes ***.
    EXPECT_EQ(recorder.starting(LOST).at(0), LOST + "cannot open ws://anna@localhost:1/ as ***");
}

TEST(ZavroSpeechClient, UnusableUrisAndAMissingWebSocketClientEndTheThreadWithOneError) {
    struct Case {
        std::string uri;
        bool has_connector;
        // What is expected before close, which adds one more empty list.
        std::vector<std::string> lines;
    };
    // Only the third case has an empty list of its own. Its URI passes the first check, since
    // something stands before the path, and the missing host is found only when connecting; the
    // attempt's end then clears the voices. The others stop before any attempt.
    const Case cases[] = {
        {" ", true, {"status:error:Enter a ZAVRO aggregor websocket URI."}},
        {"ftp://host/",
         true,
         {"status:error:ZAVRO aggregor URIs must start with ws:// or wss://."}},
        {"ws://anna:s3cret@/path",
         true,
         {"status:error:Invalid ZAVRO URI: the URI has no host name", "voices:"}},
        {"ws://localhost/",
         false,
         {"status:error:The ZAVRO engine needs the WebSocket client, which is not installed."}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        // A null connector is how a missing WebSocket client is expressed.
        ZavroSpeechClient client(c.uri, recorder.callbacks(),
                                 c.has_connector ? make_websocket_connector() : nullptr, fast());
        client.start();
        ASSERT_TRUE(recorder.wait_for("status:error:")) << c.uri;
        // The wait above ends at the error line; the third case's empty list may still be on its
        // way.
        std::this_thread::sleep_for(200ms);
        client.close();
        auto expected = c.lines;
        expected.push_back("voices:");  // from close
        EXPECT_EQ(recorder.lines(), expected) << c.uri;
    }
}

// No thread was started, yet the receiver still gets the closing empty list, and exactly one.
TEST(ZavroSpeechClient, CloseOnANeverStartedClientDeliversOneEmptyVoiceList) {
    Recorder recorder;
    ZavroSpeechClient client("ws://localhost/", recorder.callbacks(), make_websocket_connector());
    client.close();
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{"voices:"});
}

TEST(ZavroSpeechClient, CloseWaitsForARunningCallbackAndSilencesTheRest) {
    FakeAggregor aggregor({"--voices", R"(["Anna"])"});
    // Shared between the callback and the test's thread: entered says that the callback is
    // running, left that it is about to return.
    std::atomic<bool> entered = false;
    std::atomic<bool> left = false;
    Recorder recorder;
    ZavroCallbacks callbacks = recorder.callbacks();
    // Slow on purpose, so that close is called while the callback is still running.
    callbacks.status = [&](std::string, std::string) {
        entered = true;
        std::this_thread::sleep_for(300ms);
        left = true;
    };
    ZavroSpeechClient client(aggregor.uri(), callbacks, make_websocket_connector(), fast());
    client.start();
    // Closing any earlier could stop the client before the callback began, and the test would
    // prove nothing.
    while (!entered) {
        std::this_thread::sleep_for(5ms);
    }
    client.close();
    // True only if close waited for the sleeping callback to get to its end.
    EXPECT_TRUE(left);
    // The voice list that arrived after the status is never delivered: only
    // the empty lists of the attempt's end and of close.
    const auto lines = recorder.lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"voices:", "voices:"}));
    // Time for a late callback to show itself; nothing may arrive once close has returned.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.lines(), lines);
}

}  // namespace
}  // namespace orlune::zavro_client
