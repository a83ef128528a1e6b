// SPDX-License-Identifier: MIT
// The Twitch reader against tests/support/fake_twitch_server.py on loopback,
// through the program's own WebSocket client, alone and inside the chat worker.

#include "orlune/adapters/twitch/twitch_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "orlune/chat_client/chat_worker.h"
#include "support/portable.h"

namespace orlune::adapters::twitch {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the Twitch reader over real WebSocket connections to a scripted fake server started as a
// child process. A test builds a JSON script with one list of steps for each connection, starts
// FakeTwitch with it, and opens a reader at the server's address. Chat is then pulled with
// collect, by a chat worker, or directly through get(), while the server's log shows what the
// reader sent. Connections are numbered in the order they open, so a test that opens several
// depends on that order.
const chat_client::StreamLink CHANNEL{chat_client::ChatSite::twitch, "chan"};

// The "#{channel}" in the result is literal text for the server's script and is not filled in
// here. The user id is "u-" plus the name, which lets a CLEARCHAT in a script name its author, for
// example u-Bob.
std::string message_line(const std::string& id, const std::string& name, const std::string& text,
                         long long sent_ms = 1700000000000) {
    return "@badges=;display-name=" + name + ";id=" + id +
           ";tmi-sent-ts=" + std::to_string(sent_ms) + ";user-id=u-" + name + " :" + name + "!" +
           name + "@" + name + ".tmi.twitch.tv PRIVMSG #{channel} :" + text;
}

// Escapes just quotes and backslashes. JSON does not allow raw control characters in a string, so
// the text passed in must not hold any, line breaks included.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Builds one step of a connection: the lines "a" and "b" give {"send": ["a", "b"]}. Passing
// another key, such as "batch", changes only the name of the step.
std::string send_step(const std::vector<std::string>& lines, const char* key = "send") {
    std::string out = std::string("{\"") + key + "\": [";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += (i ? ", " : "") + json_string(lines[i]);
    }
    return out + "]}";
}

// The fake server with a script (a JSON list of connections' steps).
class FakeTwitch {
public:
    explicit FakeTwitch(const std::string& script) {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the child process starts.
        std::ofstream(_dir.path() / "script.json") << script;
        const std::string source = std::getenv("ORLUNE_SOURCE_DIR");
        _process = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", source + "/tests/support/fake_twitch_server.py", "--script",
            (_dir.path() / "script.json").string(), "--log",
            (_dir.path() / "events.log").string()});
        const std::string first = _process->first_line(20s).value_or("");
        if (!first.starts_with("PORT ")) {
            throw std::runtime_error("the fake Twitch server did not start: " + first);
        }
        _uri = "ws://127.0.0.1:" + first.substr(5) + "/";
    }

    const std::string& uri() const { return _uri; }

    // What the clients sent, "<connection> <line>", in order.
    std::vector<std::string> received() const {
        std::vector<std::string> lines;
        std::ifstream log(_dir.path() / "events.log");
        for (std::string line; std::getline(log, line);) {
            // A log line has the form connection, tab, "recv", tab, text. For "1\trecv\tJOIN
            // #chan" the first tab is at 1, the word is compared from 2 and the text starts at 7,
            // giving "1 JOIN #chan". Without a tab, npos + 1 wraps to 0, so the comparison stays
            // within the line.
            const auto first_tab = line.find('\t');
            if (line.compare(first_tab + 1, 5, "recv\t") == 0) {
                lines.push_back(line.substr(0, first_tab) + " " + line.substr(first_tab + 6));
            }
        }
        return lines;
    }

    // The server logs from another process, so the file is read afresh every 20 ms. The whole
    // entry has to match, including the connection number in front.
    bool wait_received(const std::string& line, std::chrono::milliseconds limit = 5s) const {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const auto lines = received();
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    // Members are destroyed in reverse order, so the process object goes first, while the
    // directory with its script and log still exists.
    test_support::TempDir _dir;
    std::unique_ptr<test_support::ChildProcess> _process;
    std::string _uri;
};

TwitchReaderTimings fast_timings() {
    TwitchReaderTimings timings;
    // Shortens the wait for incoming data; the other timings keep their defaults unless a test
    // sets them.
    timings.receive_wait = 50ms;
    return timings;
}

chat_client::LiveChatReaderFactory factory_for(const FakeTwitch& server,
                                               TwitchReaderTimings timings = fast_timings()) {
    return make_twitch_reader_factory(websocket::make_websocket_connector(), server.uri(), timings);
}

// Calls get() as the worker does until the reader ends, `count` lines came or
// time is up; the lines and removals as text.
struct Collected {
    std::vector<std::string> lines;
    std::vector<std::string> removals;
    // The highest number of messages a single get() returned, for checking the limit on a batch.
    std::size_t largest_batch = 0;
};

Collected collect(chat_client::LiveChatReader& reader, std::size_t count,
                  std::chrono::milliseconds limit = 5s) {
    Collected out;
    const auto deadline = Clock::now() + limit;
    // The conditions are checked between batches, so the last batch is taken whole. There may be
    // more lines than asked for, and a get() that waits can run somewhat past the limit.
    while (out.lines.size() < count && Clock::now() < deadline && reader.is_alive()) {
        const chat_client::ChatBatch batch = reader.get();
        out.largest_batch = std::max(out.largest_batch, batch.messages.size());
        for (const auto& message : batch.messages) {
            out.lines.push_back(chat_client::format_chat_message(message, false));
        }
        for (const auto& removal : batch.removals) {
            // The prefix shows which kind of removal came: "item a1" for one message, "author
            // u-Bob" for everything by one author.
            out.removals.push_back(removal.item_id.empty() ? "author " + removal.author_channel_id
                                                           : "item " + removal.item_id);
        }
    }
    return out;
}

TEST(TwitchReader, LogsInAnonymouslyJoinsAndDeliversTheChatInOrder) {
    const FakeTwitch server(
        "[[" +
        send_step({message_line("a1", "Ann", "hello"), "PING :tmi.twitch.tv",
                   "@login=ann;target-msg-id=a1 :tmi.twitch.tv CLEARMSG #{channel} :hello"}) +
        ", " +
        send_step({message_line("b1", "Bob", "one"), message_line("b2", "Bob", "two"),
                   "@target-user-id=u-Bob :tmi.twitch.tv CLEARCHAT #{channel} :bob"},
                  "batch") +
        "]]");
    const auto reader = factory_for(server)(CHANNEL);
    // Collecting stops at the third line, so the removal of Bob's messages is seen only if it
    // comes in the same batch as "two". This is why the server is told to send those lines as a
    // "batch" step.
    const Collected got = collect(*reader, 3);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"Ann: hello", "Bob: one", "Bob: two"}));
    EXPECT_EQ(got.removals, (std::vector<std::string>{"item a1", "author u-Bob"}));
    // The answer to the PING reaches the log in its own time. It is sent after the login, so once
    // it is there the three login lines checked below are there too.
    ASSERT_TRUE(server.wait_received("1 PONG :tmi.twitch.tv"));
    const std::vector<std::string> sent = server.received();
    ASSERT_GE(sent.size(), 3u);
    // Tags and commands are requested before the JOIN, so that they are in force when the first
    // chat arrives.
    EXPECT_EQ(sent[0], "1 CAP REQ :twitch.tv/tags twitch.tv/commands");
    // The digits after justinfan may differ from run to run, so the nick is matched by pattern.
    EXPECT_TRUE(std::regex_match(sent[1], std::regex("1 NICK justinfan[0-9]+"))) << sent[1];
    EXPECT_EQ(sent[2], "1 JOIN #chan");
    EXPECT_TRUE(reader->is_alive());
    reader->terminate();
    EXPECT_FALSE(reader->is_alive());
}

// RECONNECT moves the reader to a new connection without a pause; a cut
// connection ends it after what came before, and the worker connects anew
// with its notice. Neither delivers anything twice though the next server
// repeats a line.
TEST(TwitchReader, InTheWorkerMovesOnAtRECONNECTAndReconnectsAfterADropWithoutRepeats) {
    // Three connections: the first ends with RECONNECT, the second is cut, and the third stays.
    // The second repeats r1 and the third repeats r2, with the same ids and times, to show that
    // repeats are recognised across both ways of changing connection.
    const FakeTwitch server(
        "[[" + send_step({message_line("r1", "Ann", "before reconnect", 1700000000001)}) +
        ", {\"reconnect\": true}], [" +
        send_step({message_line("r1", "Ann", "before reconnect", 1700000000001),
                   message_line("r2", "Ann", "after reconnect", 1700000000002)}) +
        ", {\"drop\": true}], [" +
        send_step({message_line("r2", "Ann", "after reconnect", 1700000000002),
                   message_line("r3", "Ann", "after drop", 1700000000003)}) +
        "]]");
    auto queue = std::make_shared<chat_client::ChatEventQueue>();
    chat_client::ChatWorkerTimings timings;
    timings.poll_interval = 20ms;
    // Cuts the real pause to a tenth of a second. The notice still names RECONNECT_DELAY_SECONDS,
    // which is why the expected text below is built from that constant.
    timings.reconnect_delay = 100ms;
    timings.stop_wait_step = 10ms;
    chat_client::ChatWorker worker(CHANNEL, queue, factory_for(server), timings);
    worker.start();
    std::vector<std::string> log;
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline && std::count(log.begin(), log.end(), "Ann: after drop") == 0) {
        // Empties the queue before looking at the end condition again, so events that arrived
        // together are all logged in order.
        while (auto event = queue->try_take()) {
            if (event->kind == chat_client::WorkerEventKind::message) {
                // A message's speech_text is used when it has one, and its plain text otherwise.
                log.push_back(event->speech_text.empty() ? event->text : event->speech_text);
            } else if (event->kind == chat_client::WorkerEventKind::state &&
                       event->text.starts_with("Chat connection lost")) {
                log.push_back("[System] " + event->text);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    worker.stop();
    ASSERT_TRUE(worker.join_for(5s));
    const std::string lost = "[System] Chat connection lost. Reconnecting in " +
                             std::to_string(chat_client::RECONNECT_DELAY_SECONDS) + " seconds...";
    // The notice stands once, before "after drop". None stands between the first two messages,
    // because following RECONNECT is not a lost connection.
    EXPECT_EQ(log, (std::vector<std::string>{"Ann: before reconnect", "Ann: after reconnect", lost,
                                             "Ann: after drop"}));
    EXPECT_TRUE(server.wait_received("3 JOIN #chan"));
}

TEST(TwitchReader, EndsAtRECONNECTWhenNoNewConnectionOpens) {
    const FakeTwitch server("[[" + send_step({message_line("x1", "Ann", "last words")}) +
                            ", {\"reconnect\": true}]]");
    // Counts attempts rather than open connections, so the refused second one is included.
    int opened = 0;
    const zavro_client::WebSocketConnector real = websocket::make_websocket_connector();
    // Lets the first connection through to the real client and refuses the rest. The counter and
    // the real connector are captured by reference, so both must outlive the reader.
    const zavro_client::WebSocketConnector first_only =
        [&](const std::string& uri, const zavro_client::WebSocketOptions& options) {
            if (++opened > 1) {
                throw zavro_client::WebSocketError(zavro_client::WebSocketFailure::other,
                                                   "Connection refused");
            }
            return real(uri, options);
        };
    const auto reader =
        make_twitch_reader_factory(first_only, server.uri(), fast_timings())(CHANNEL);
    // Two lines are asked for though one is sent, so the loop can end early only because the
    // reader stops being alive.
    const Collected got = collect(*reader, 2);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"Ann: last words"}));
    EXPECT_FALSE(reader->is_alive());
    // One attempt after RECONNECT and no more: trying again later is left to the worker.
    EXPECT_EQ(opened, 2);
    reader->terminate();
}

TEST(TwitchReader, AFloodComesWholeInOrderInBoundedBatches) {
    constexpr int FLOOD = 3000;
    const FakeTwitch server("[[{\"flood\": " + std::to_string(FLOOD) + "}]]");
    const auto reader = factory_for(server)(CHANNEL);
    const Collected got = collect(*reader, FLOOD, 60s);
    ASSERT_EQ(got.lines.size(), static_cast<std::size_t>(FLOOD));
    // The number in each text exposes a lost, repeated or swapped line, and the assertion stops at
    // the first one instead of reporting thousands.
    for (int n = 0; n < FLOOD; ++n) {
        ASSERT_EQ(got.lines[n], "Flood: flood " + std::to_string(n));
    }
    EXPECT_LE(got.largest_batch, MAX_LINES_PER_BATCH);
    reader->terminate();
}

TEST(TwitchReader, ACommunityGiftIsOneLineAndAnUnknownChannelAnError) {
    const std::string gift_tags =
        "@badges=;display-name=Gus;login=gus;user-id=9;msg-param-sub-plan=1000;";
    // The announcement covers two gifts and three single ones follow. The first two, to Cy and Di,
    // belong to it and are left out; Ed's exceeds the count and gets a line of its own.
    std::vector<std::string> lines = {gift_tags +
                                      "id=g0;msg-id=submysterygift;msg-param-mass-gift-count=2 "
                                      ":tmi.twitch.tv USERNOTICE #{channel}"};
    for (const char* who : {"Cy", "Di", "Ed"}) {
        lines.push_back(gift_tags + "id=g-" + who +
                        ";msg-id=subgift;msg-param-recipient-display-name=" + who +
                        " :tmi.twitch.tv USERNOTICE #{channel}");
    }
    lines.push_back(
        "@msg-id=msg_channel_suspended :tmi.twitch.tv NOTICE #{channel} :This channel "
        "does not exist or has been suspended.");
    const FakeTwitch server("[[" + send_step(lines) + "]]");
    const auto reader = factory_for(server)(CHANNEL);
    std::vector<std::string> got;
    std::string error;
    const auto deadline = Clock::now() + 5s;
    // The loop ends on the error and not on a number of lines, so a surplus gift line would be
    // collected and noticed.
    while (error.empty() && Clock::now() < deadline) {
        try {
            for (const auto& message : reader->get().messages) {
                got.push_back(chat_client::format_chat_message(message, false));
            }
        } catch (const std::runtime_error& failure) {
            // The refusal is thrown by get(), and the gift lines sent before it must have been
            // delivered by then.
            error = failure.what();
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "Gus: Subscription: Gifted 2 Tier 1 subscriptions to the community",
                       "Gus: Subscription: Gifted a Tier 1 subscription to Ed"}));
    // The server's sentence comes after the reader's own introduction, without its closing full
    // stop.
    EXPECT_EQ(error,
              "Twitch refused to show this channel's chat: This channel does not exist or has "
              "been suspended");
    EXPECT_FALSE(reader->is_alive());
}

TEST(TwitchReader, ASilentConnectionIsAskedAndOneThatNeverAnswersIsLost) {
    // The first connection has no steps and stays silent; the second is marked deaf, so that the
    // reader's PING gets no answer.
    const FakeTwitch server("[[], [{\"deaf\": true}]]");
    TwitchReaderTimings timings = fast_timings();
    // With these values a connection that never answers is given up after about 300 + 300 ms of
    // silence.
    timings.idle_before_ping = 300ms;
    timings.ping_answer_wait = 300ms;
    // No chat line ever comes, so collecting takes its full 1500 ms. That is longer than idle time
    // and answer wait together, so the reader stays alive only if the answer to its PING was
    // counted.
    const auto answered = factory_for(server, timings)(CHANNEL);
    (void)collect(*answered, 1, 1500ms);
    EXPECT_TRUE(server.wait_received("1 PING :orlune"));
    EXPECT_TRUE(answered->is_alive());
    answered->terminate();

    const auto unanswered = factory_for(server, timings)(CHANNEL);
    const auto start = Clock::now();
    (void)collect(*unanswered, 1, 5s);
    EXPECT_FALSE(unanswered->is_alive());
    // Well under the five seconds collect allows, which shows that the reader gave up by itself
    // and the time limit did not end the loop.
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_TRUE(server.wait_received("2 PING :orlune"));
    unanswered->terminate();

    // Refused at the door: no server at all.
    const auto nowhere = make_twitch_reader_factory(
        websocket::make_websocket_connector(),
        "ws://127.0.0.1:" + std::to_string(test_support::unused_port()) + "/");
    // A first connection that fails makes the factory throw at once, so no reader without a
    // connection is handed out.
    try {
        nowhere(CHANNEL);
        ADD_FAILURE() << "a reader without a server";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Twitch's chat could not be reached: "))
            << error.what();
    }
    // A line break in a channel name would end the JOIN and begin a second command, so such a name
    // is refused when the reader is made.
    EXPECT_THROW(factory_for(server)({chat_client::ChatSite::twitch, "#chan\r\nPRIVMSG"}),
                 std::runtime_error);
}

TEST(TwitchChatUri, OnlySecureOrLoopbackUrisAreTaken) {
    EXPECT_EQ(accepted_twitch_chat_uri("wss://irc-ws.chat.twitch.tv:443"),
              "wss://irc-ws.chat.twitch.tv:443");
    // Spaces around the address are trimmed. Unencrypted ws is accepted here because the host is
    // the local machine.
    EXPECT_EQ(accepted_twitch_chat_uri(" ws://127.0.0.1:8080/ "), "ws://127.0.0.1:8080/");
    EXPECT_EQ(accepted_twitch_chat_uri("ws://localhost:1/"), "ws://localhost:1/");
    // Refused in turn: ws to another host, a scheme that is not WebSocket, a user name in the
    // address, an invalid number in a loopback-like address, an empty text, and a missing host.
    for (const char* refused : {"ws://example.com/", "http://127.0.0.1/", "wss://user@host/",
                                "ws://127.0.0.300/", "", "wss://"}) {
        EXPECT_FALSE(accepted_twitch_chat_uri(refused)) << refused;
    }
}

}  // namespace
}  // namespace orlune::adapters::twitch
