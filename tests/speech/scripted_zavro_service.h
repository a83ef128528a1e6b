// SPDX-License-Identifier: MIT
#pragma once

// An in-process stand-in for the remote speech service at the WebSocket seam:
// it records every connection's URI and every text the client sends, answers
// each speech request with an audio frame for its id, and lets the test push
// text messages (a voice list, a status) to the open connection.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "audio/wav_builder.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::speech::testing {

class ScriptedZavroService : public std::enable_shared_from_this<ScriptedZavroService> {
public:
    zavro_client::WebSocketConnector connector() {
        return [self = shared_from_this()](const std::string& uri,
                                           const zavro_client::WebSocketOptions&) {
            return self->open(uri);
        };
    }

    // Queues a text message for the open connection (or the next one).
    void push_text(const std::string& text) {
        std::lock_guard lock(_mutex);
        _inbox.push_back({false, text});
        _changed.notify_all();
    }

    std::vector<std::string> uris() {
        std::lock_guard lock(_mutex);
        return _uris;
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(_mutex);
        return _sent;
    }

    // Waits until `done` holds for the sent texts (at most a few seconds).
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(5), [&] { return done(_sent); });
    }

private:
    class Connection final : public zavro_client::WebSocketConnection {
    public:
        explicit Connection(std::shared_ptr<ScriptedZavroService> service)
            : _service(std::move(service)) {}
        void send_text(std::string_view text) override { _service->receive_from_client(text); }
        std::optional<zavro_client::WebSocketMessage> receive(
            std::chrono::milliseconds timeout) override {
            return _service->next_message(timeout, _closed);
        }
        void ping() override {}
        void close() noexcept override { _service->close_connection(_closed); }

    private:
        std::shared_ptr<ScriptedZavroService> _service;
        bool _closed = false;  // guarded by the service's mutex
    };

    std::shared_ptr<zavro_client::WebSocketConnection> open(const std::string& uri) {
        std::lock_guard lock(_mutex);
        _uris.push_back(uri);
        return std::make_shared<Connection>(shared_from_this());
    }

    void receive_from_client(std::string_view text) {
        static const std::regex request_id(R"re("id": "([0-9]+)")re");
        std::lock_guard lock(_mutex);
        _sent.emplace_back(text);
        std::match_results<std::string_view::const_iterator> match;
        if (std::regex_search(text.begin(), text.end(), match, request_id)) {
            const std::string metadata = "q_" + match[1].str() + "_x";
            std::string frame;
            frame.push_back(static_cast<char>(metadata.size()));
            frame.push_back('\0');
            frame += metadata;
            frame += test::labelled_wav("RIFF-clip-" + match[1].str());
            _inbox.push_back({true, frame});
        }
        _changed.notify_all();
    }

    std::optional<zavro_client::WebSocketMessage> next_message(std::chrono::milliseconds timeout,
                                                               bool& closed) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, timeout, [&] { return closed || !_inbox.empty(); });
        if (closed) {
            throw zavro_client::WebSocketError(zavro_client::WebSocketFailure::normal_close,
                                               "closed");
        }
        if (_inbox.empty()) {
            return std::nullopt;
        }
        auto message = _inbox.front();
        _inbox.pop_front();
        return message;
    }

    void close_connection(bool& closed) {
        std::lock_guard lock(_mutex);
        closed = true;
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _uris;
    std::vector<std::string> _sent;
    std::deque<zavro_client::WebSocketMessage> _inbox;
};

}  // namespace orlune::speech::testing
