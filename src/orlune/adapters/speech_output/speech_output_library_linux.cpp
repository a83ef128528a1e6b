// Linux: the auto output speaks through Speech Dispatcher, the speech server
// that screen readers on this desktop also speak through. While a screen reader
// runs, the text is heard in its speech; otherwise the server speaks as the
// system voice. There is no SAPI5 type here.

#include <libspeechd.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/screen_reader_status.h"

namespace orlune::adapters {

namespace {

// The kind of output an auto output speaks through here.
constexpr const char* SPEECH_SERVER_KIND = "speech_dispatcher";

struct ConnectionCloser {
    void operator()(SPDConnection* connection) const { spd_close(connection); }
};
using Connection = std::unique_ptr<SPDConnection, ConnectionCloser>;

// Opens a connection at the address Speech Dispatcher's clients use
// (SPEECHD_ADDRESS, else the user's default socket, started on demand).
Connection open_connection() {
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2("orlune", "chat", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    std::string message = error != nullptr ? error : "";
    free(error);
    if (connection == nullptr) {
        throw std::runtime_error("cannot reach Speech Dispatcher" +
                                 (message.empty() ? std::string() : ": " + message));
    }
    return Connection(connection);
}

class SpeechDispatcherOutput final : public speech::SpeechOutput {
public:
    SpeechDispatcherOutput(Connection connection, std::shared_ptr<ScreenReaderStatus> status)
        : _connection(std::move(connection)), _status(std::move(status)) {}

    speech::OutputType type() const override { return speech::OutputType::automatic; }
    RouteQuestions route_questions() const override { return {true, true}; }

protected:
    std::optional<std::string> do_first_available_output() override {
        if (!_connection) {
            return std::nullopt;
        }
        return std::string(SPEECH_SERVER_KIND);
    }

    bool do_is_system_output() override { return !_status->screen_reader_running(); }

    // MESSAGE priority: chat lines queue behind one another instead of cutting
    // off the line being spoken, as the TEXT priority would.
    void do_speak(const std::string& text, bool interrupt) override {
        SPDConnection* connection = open();
        if (interrupt) {
            spd_cancel(connection);
        }
        if (spd_say(connection, SPD_MESSAGE, text.c_str()) < 0) {
            throw std::runtime_error("Speech Dispatcher refused the text");
        }
    }

    // Cancels what this connection said and queued; other clients' speech,
    // and that of other outputs of this program, goes on.
    void do_stop() override {
        if (spd_cancel(open()) != 0) {
            throw std::runtime_error("Speech Dispatcher could not stop the speech");
        }
    }

    void do_close() override { _connection.reset(); }

private:
    SPDConnection* open() {
        if (!_connection) {
            throw std::runtime_error("the speech output is closed");
        }
        return _connection.get();
    }

    Connection _connection;
    std::shared_ptr<ScreenReaderStatus> _status;
};

class LinuxSpeechOutputLibrary final : public speech::SpeechOutputLibrary {
protected:
    // Reaching the server is the availability check; the connection made for
    // it is kept for the auto output that usually follows at once.
    bool do_auto_output_available() override {
        std::lock_guard lock(_mutex);
        try {
            _pending = open_connection();
            return true;
        } catch (const std::runtime_error&) {
            _pending.reset();
            return false;
        }
    }

    bool do_sapi5_output_available() override { return false; }

    std::unique_ptr<speech::SpeechOutput> do_make_auto_output() override {
        Connection connection;
        {
            std::lock_guard lock(_mutex);
            connection = std::move(_pending);
        }
        if (!connection) {
            connection = open_connection();
        }
        return std::make_unique<SpeechDispatcherOutput>(std::move(connection), _status);
    }

    std::unique_ptr<speech::Sapi5Output> do_make_sapi5_output() override {
        throw std::runtime_error("SAPI5 is not available on this system");
    }

private:
    std::mutex _mutex;
    Connection _pending;
    std::shared_ptr<ScreenReaderStatus> _status = std::make_shared<ScreenReaderStatus>();
};

}  // namespace

std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library() {
    return std::make_shared<LinuxSpeechOutputLibrary>();
}

}  // namespace orlune::adapters
