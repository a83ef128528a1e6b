// SPDX-License-Identifier: MIT
#include "orlune/adapters/twitch/twitch_reader.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orlune/adapters/twitch/irc_line.h"
#include "orlune/adapters/twitch/twitch_events.h"
#include "orlune/chat_client/stream_links.h"
#include "orlune/common/recent_ids.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::adapters::twitch {

namespace {

using Clock = std::chrono::steady_clock;

// Ids of recently delivered items, remembered so that a reconnection (or a
// server that repeats itself) delivers nothing twice.
constexpr std::size_t RECENT_ID_CAPACITY = 5'000;
// The text of the reader's own keep-alive, which the server echoes in its PONG.
constexpr std::string_view KEEPALIVE_TOKEN = "orlune";

// The anonymous login Twitch documents: "justinfan" and a number.
std::string anonymous_nick() {
    std::random_device seed;
    std::uniform_int_distribution<int> number(10'000, 99'999);
    return "justinfan" + std::to_string(number(seed));
}

// What a reader de-duplicates by: the item's id, or for an item without one
// its contents.
std::string key_of(const chat_client::ChatMessage& message) {
    if (!message.id.empty()) {
        return message.id;
    }
    const auto sent = message.sent_at ? message.sent_at->time_since_epoch().count() : 0;
    return "\x01" + std::to_string(sent) + "\x01" + message.author + "\x01" + message.text;
}

class TwitchLiveChatReader final : public chat_client::LiveChatReader {
public:
    TwitchLiveChatReader(zavro_client::WebSocketConnector connector, std::string uri,
                         const chat_client::StreamLink& stream, const TwitchReaderTimings& timings)
        : _connector(std::move(connector)),
          _uri(std::move(uri)),
          _channel(stream.id),
          _timings(timings),
          _nick(anonymous_nick()),
          _owner(std::this_thread::get_id()) {
        // The channel goes into the JOIN line as it is: only a login may reach it.
        if (stream.site != chat_client::ChatSite::twitch ||
            !chat_client::is_twitch_login(stream.id)) {
            throw std::runtime_error("\"" + stream.id + "\" is not a Twitch channel");
        }
        _connection = open_and_join();
        _last_received = Clock::now();
    }

    std::optional<chat_client::ChatResumePoint> resume_point() const override {
        chat_client::ChatResumePoint point;
        point.after = _newest.value_or(chat_client::ChatTimePoint{});
        point.delivered_ids = _delivered.ids();
        return point;
    }

    void resume_from(const chat_client::ChatResumePoint& point) override {
        for (const std::string& id : point.delivered_ids) {
            _delivered.insert(id);
        }
        if (point.after != chat_client::ChatTimePoint{}) {
            _cutoff = point.after;
            _newest = point.after;
        }
    }

    bool is_alive() override { return !_terminated.load() && !_ended; }

    chat_client::ChatBatch get() override {
        if (!_refusal.empty()) {
            _ended = true;
            throw std::runtime_error(std::exchange(_refusal, {}));
        }
        chat_client::ChatBatch batch;
        std::size_t lines = 0;
        try {
            auto wait = _timings.receive_wait;
            while (is_alive() && lines < MAX_LINES_PER_BATCH) {
                const std::optional<zavro_client::WebSocketMessage> received =
                    _connection->receive(wait);
                if (!received) {
                    break;
                }
                wait = std::chrono::milliseconds(0);
                _last_received = Clock::now();
                _keepalive_sent.reset();
                if (received->binary) {
                    continue;  // IRC is text; Twitch sends no binary messages
                }
                lines += take_lines(received->data, batch);
                if (_handover_due) {
                    hand_over(batch);
                    break;
                }
            }
            keep_alive();
        } catch (const zavro_client::WebSocketError&) {
            // Dropped: the worker connects anew after what came is delivered.
            _ended = true;
        }
        return batch;
    }

    void terminate() override {
        _terminated.store(true);
        // Closing waits for the closing handshake; only the worker's own
        // thread may wait. Elsewhere the flag is enough: a get returns within
        // one receive wait, and the worker then terminates the reader itself.
        if (std::this_thread::get_id() == _owner && _connection) {
            _connection->close();
        }
    }

private:
    // A new connection, logged in, with the channel joined. Throws
    // std::runtime_error with a user-facing text.
    std::shared_ptr<zavro_client::WebSocketConnection> open_and_join() const {
        zavro_client::WebSocketOptions options;
        options.max_message_size = MAX_TWITCH_MESSAGE_BYTES;
        std::shared_ptr<zavro_client::WebSocketConnection> connection;
        try {
            connection = _connector(_uri, options);
            connection->send_text("CAP REQ :twitch.tv/tags twitch.tv/commands");
            connection->send_text("NICK " + _nick);
            connection->send_text("JOIN #" + _channel);
        } catch (const zavro_client::WebSocketError& error) {
            if (connection) {
                connection->close();
            }
            throw std::runtime_error(std::string("Twitch's chat could not be reached: ") +
                                     error.what());
        }
        return connection;
    }

    // The lines of one received message, taken in order; how many there were.
    std::size_t take_lines(std::string_view data, chat_client::ChatBatch& batch) {
        const std::vector<std::string_view> texts = split_irc_lines(data);
        for (const std::string_view text : texts) {
            if (const std::optional<IrcLine> line = parse_irc_line(text)) {
                take(interpret_twitch_line(*line, _nick), batch);
            }
        }
        return texts.size();
    }

    // RECONNECT: the server is about to close this connection. The next one
    // is opened and joined first, then what the old one still holds is
    // taken and it is closed, so that the chat goes on without a gap; the
    // delivered ids keep a line both carry from coming twice. When no new
    // connection opens, the reader ends and the worker reconnects as after
    // any lost connection.
    void hand_over(chat_client::ChatBatch& batch) {
        _handover_due = false;
        std::shared_ptr<zavro_client::WebSocketConnection> next;
        try {
            next = open_and_join();
        } catch (const std::exception&) {
            _ended = true;
            return;
        }
        try {
            for (std::size_t taken = 0; taken < MAX_LINES_PER_BATCH;) {
                const auto left = _connection->receive(std::chrono::milliseconds(0));
                if (!left) {
                    break;
                }
                if (!left->binary) {
                    taken += take_lines(left->data, batch);
                }
            }
        } catch (const zavro_client::WebSocketError&) {
            // Closed by the server already: nothing more was left.
        }
        _handover_due = false;  // a second RECONNECT in what was left is this one
        _connection->close();
        _connection = std::move(next);
        _last_received = Clock::now();
        _keepalive_sent.reset();
    }

    void take(TwitchEvent event, chat_client::ChatBatch& batch) {
        using Kind = TwitchEvent::Kind;
        switch (event.kind) {
            case Kind::chat_item:
                deliver(std::move(event), batch);
                break;
            case Kind::removal:
                batch.removals.push_back(std::move(event.removal));
                break;
            case Kind::chat_cleared:
                for (std::string& id : _delivered.ids()) {
                    batch.removals.push_back({.item_id = std::move(id)});
                }
                break;
            case Kind::ping:
                _connection->send_text("PONG :" + event.text);
                break;
            case Kind::reconnect:
                _handover_due = true;
                break;
            case Kind::refused:
                // The worker puts its own full stop after the text.
                _refusal = "Twitch refused to show this channel's chat: " +
                           std::string(common::trim_view(event.text));
                while (_refusal.ends_with('.')) {
                    _refusal.pop_back();
                }
                break;
            case Kind::pong:
            case Kind::joined:
            case Kind::ignored:
                break;
        }
    }

    void deliver(TwitchEvent event, chat_client::ChatBatch& batch) {
        chat_client::ChatMessage& message = event.message;
        if (message.sent_at && _cutoff && *message.sent_at < *_cutoff) {
            return;  // delivered by an earlier connection of the run
        }
        if (!_delivered.insert(key_of(message))) {
            return;
        }
        // A gift to the community is one line; the single gifts Twitch sends
        // after it, one per subscription, are its parts.
        const std::string gifter = message.author_channel_id + "\x01" + message.author;
        if (event.community_gifts > 0) {
            _community_gifts_due[gifter] += event.community_gifts;
        } else if (event.single_gift) {
            const auto due = _community_gifts_due.find(gifter);
            if (due != _community_gifts_due.end()) {
                if (--due->second <= 0) {
                    _community_gifts_due.erase(due);
                }
                return;
            }
        }
        if (message.sent_at && (!_newest || *message.sent_at > *_newest)) {
            _newest = message.sent_at;
        }
        if (!message.sent_at) {
            message.sent_at = std::chrono::time_point_cast<std::chrono::microseconds>(
                chat_client::ChatTimePoint::clock::now());
        }
        batch.messages.push_back(std::move(message));
    }

    // A connection that has been silent too long is asked for an answer; one
    // that gives none is taken for dropped.
    void keep_alive() {
        const auto now = Clock::now();
        if (_keepalive_sent) {
            if (now - *_keepalive_sent >= _timings.ping_answer_wait) {
                _ended = true;
            }
        } else if (now - _last_received >= _timings.idle_before_ping) {
            _connection->send_text("PING :" + std::string(KEEPALIVE_TOKEN));
            _keepalive_sent = now;
        }
    }

    const zavro_client::WebSocketConnector _connector;
    const std::string _uri;
    const std::string _channel;
    const TwitchReaderTimings _timings;
    const std::string _nick;
    const std::thread::id _owner;
    std::shared_ptr<zavro_client::WebSocketConnection> _connection;
    // Worker-thread state.
    bool _ended = false;
    bool _handover_due = false;
    std::string _refusal;
    common::RecentIds _delivered{RECENT_ID_CAPACITY};
    std::optional<chat_client::ChatTimePoint> _cutoff;
    std::optional<chat_client::ChatTimePoint> _newest;
    std::unordered_map<std::string, int> _community_gifts_due;
    Clock::time_point _last_received{};
    std::optional<Clock::time_point> _keepalive_sent;
    // Set by terminate from any thread.
    std::atomic<bool> _terminated{false};
};

}  // namespace

chat_client::LiveChatReaderFactory make_twitch_reader_factory(
    zavro_client::WebSocketConnector connector, std::string uri, TwitchReaderTimings timings) {
    if (!connector) {
        return {};
    }
    return [connector = std::move(connector), uri = std::move(uri),
            timings](const chat_client::StreamLink& stream) {
        return std::shared_ptr<chat_client::LiveChatReader>(
            std::make_shared<TwitchLiveChatReader>(connector, uri, stream, timings));
    };
}

std::optional<std::string> accepted_twitch_chat_uri(std::string_view value) {
    const std::string text = common::trim(value);
    const std::optional<common::UriParts> parts = common::split_uri(text);
    if (!parts || !parts->has_authority || parts->has_user_info || parts->host.empty() ||
        text.find_first_of(" \t\\") != std::string::npos ||
        (parts->host_form != common::HostForm::name &&
         parts->host_form != common::HostForm::ip_literal)) {
        return std::nullopt;
    }
    const std::string scheme = common::to_lower_ascii(parts->scheme);
    if (scheme == "wss" ||
        (scheme == "ws" && common::is_loopback_host(common::to_lower_ascii(parts->host)))) {
        return text;
    }
    return std::nullopt;
}

std::string twitch_chat_uri_from_environment() {
    if (const char* value = std::getenv(TWITCH_CHAT_URI_VARIABLE)) {
        if (auto uri = accepted_twitch_chat_uri(value)) {
            return *uri;
        }
    }
    return std::string(DEFAULT_TWITCH_CHAT_URI);
}

}  // namespace orlune::adapters::twitch
