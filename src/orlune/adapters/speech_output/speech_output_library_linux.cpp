// Linux: the auto output speaks through Speech Dispatcher, the speech server
// that screen readers on this desktop also speak through. While a screen reader
// runs, the text is heard in its speech; otherwise the server speaks as the
// system voice. There is no SAPI5 type here.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/screen_reader_status.h"
#include "orlune/adapters/speech_output/ssip_connection.h"

namespace orlune::adapters {

namespace {

// The kind of output an auto output speaks through here.
constexpr const char* SPEECH_SERVER_KIND = "speech_dispatcher";

// The connection that the next auto output takes. The speaker makes a fresh
// candidate output before every text to see whether the screen reader came or
// went; a candidate that never spoke gives its connection back, so that those
// probes cost no new connection while the server stays up.
struct ConnectionPool {
    std::mutex mutex;
    std::unique_ptr<SsipConnection> idle;  // guarded

    // A live connection: the idle one when the server has not hung up on it.
    std::unique_ptr<SsipConnection> take() {
        {
            std::lock_guard lock(mutex);
            if (idle && idle->alive()) {
                return std::move(idle);
            }
            idle.reset();
        }
        // SsipError is a std::runtime_error, which the port turns into a value.
        return std::make_unique<SsipConnection>();
    }

    void give_back(std::unique_ptr<SsipConnection> connection) {
        if (!connection || !connection->alive()) {
            return;
        }
        std::lock_guard lock(mutex);
        idle = std::move(connection);
    }
};

class SpeechDispatcherOutput final : public speech::SpeechOutput {
public:
    SpeechDispatcherOutput(std::unique_ptr<SsipConnection> connection,
                           std::shared_ptr<ConnectionPool> pool,
                           std::shared_ptr<ScreenReaderStatus> status)
        : _connection(std::move(connection)), _pool(std::move(pool)), _status(std::move(status)) {}

    speech::OutputType type() const override { return speech::OutputType::automatic; }
    RouteQuestions route_questions() const override { return {true, true}; }
    bool reports_ends() const override { return true; }

protected:
    std::optional<std::string> do_first_available_output() override {
        if (!_connection || !_connection->open()) {
            return std::nullopt;
        }
        return std::string(SPEECH_SERVER_KIND);
    }

    bool do_is_system_output() override { return !_status->screen_reader_running(); }

    void do_speak(const std::string& text, bool interrupt) override {
        if (_refused && _connection && !_connection->open()) {
            // Closed on purpose after a refusal, not lost: a fresh connection.
            _connection = std::make_unique<SsipConnection>();
            _refused = false;
        }
        SsipConnection& connection = open();
        if (interrupt && _spoke) {
            connection.cancel();
        }
        _spoke = true;
        _awaiting_end = false;
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            return;  // nothing to say
        }
        // A text the server refuses (it answered, so it is no hang) is not
        // heard; the next one follows at once.
        if (const std::optional<std::uint64_t> message = connection.speak(text)) {
            _last_message = *message;
            _awaiting_end = true;
        } else {
            _refused = true;
        }
    }

    std::optional<speech::SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        if (!_awaiting_end) {
            return speech::SpeechEnd::finished;
        }
        SsipConnection& connection = open();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::optional<SsipEnd> end =
                connection.next_end(std::max(left, std::chrono::milliseconds(0)));
            if (!end) {
                return std::nullopt;
            }
            // Ends of texts this output replaced itself are old news.
            if (end->message_id != _last_message) {
                continue;
            }
            _awaiting_end = false;
            return end->cancelled ? speech::SpeechEnd::cut_off : speech::SpeechEnd::finished;
        }
    }

    // Cancels what this connection said; other clients' speech goes on. An
    // output that never spoke has nothing to cancel and asks nothing.
    void do_stop() override {
        SsipConnection& connection = open();
        if (!_spoke) {
            return;
        }
        connection.cancel();
        _awaiting_end = false;
    }

    void do_close() override {
        if (!_spoke) {
            _pool->give_back(std::move(_connection));
        }
        _connection.reset();
    }

private:
    SsipConnection& open() {
        if (!_connection || !_connection->open()) {
            throw std::runtime_error("the speech output is closed");
        }
        return *_connection;
    }

    std::unique_ptr<SsipConnection> _connection;
    std::shared_ptr<ConnectionPool> _pool;
    std::shared_ptr<ScreenReaderStatus> _status;
    bool _spoke = false;
    bool _awaiting_end = false;
    bool _refused = false;  // the server refused a text; its connection was closed
    std::uint64_t _last_message = 0;
};

class LinuxSpeechOutputLibrary final : public speech::SpeechOutputLibrary {
protected:
    // Reaching the server is the availability check; the connection made for
    // it is kept for the auto output that usually follows at once.
    bool do_auto_output_available() override {
        try {
            _pool->give_back(_pool->take());
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    bool do_sapi5_output_available() override { return false; }

    std::unique_ptr<speech::SpeechOutput> do_make_auto_output() override {
        return std::make_unique<SpeechDispatcherOutput>(_pool->take(), _pool, _status);
    }

    std::unique_ptr<speech::Sapi5Output> do_make_sapi5_output() override {
        throw std::runtime_error("SAPI5 is not available on this system");
    }

private:
    std::shared_ptr<ConnectionPool> _pool = std::make_shared<ConnectionPool>();
    std::shared_ptr<ScreenReaderStatus> _status = std::make_shared<ScreenReaderStatus>();
};

}  // namespace

std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library() {
    return std::make_shared<LinuxSpeechOutputLibrary>();
}

}  // namespace orlune::adapters
