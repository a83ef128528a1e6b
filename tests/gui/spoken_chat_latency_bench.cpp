// SPDX-License-Identifier: MIT
// How long spoken chat takes through the real main window, reported as
// figures rather than judged:
// - from the moment the paced fake YouTube server makes a message available
//   to the moment the speaker's output receives its text (real YouTube
//   reader over loopback HTTP, real chat worker, real speaker);
// - from the moment the fake aggregor sends an audio frame to the moment its
//   clip starts playing on the in-memory path (real WebSocket adapter,
//   remote client, speaker, window and audio player over SDL's dummy driver).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "main_window_support.h"
#include "orlune/adapters/sound_output/sdl_sound_output.h"
#include "orlune/adapters/sound_output/system_sound_player.h"
#include "orlune/adapters/wiring/production_adapters.h"
#include "orlune/adapters/youtube/youtube_reader.h"
#include "orlune/gui/main_frame.h"
#include "speech/settings_test_support.h"
#include "support/portable.h"

namespace orlune::gui {
namespace {

using Access = MainFrameTestAccess;
using namespace std::chrono_literals;

constexpr const char* VALID_ID = "AbCdEfGhI_-";
// The server is told to send this many, and the wait asks for one more text than this. At the 40
// ms period passed to the server, 200 messages span about 8 s, well inside the 40 s wait.
constexpr int MESSAGES = 200;
// Used as the reader's shortest and longest interval and as the server's timeout, so the polling
// pace cannot drift during the run. The printed limit is derived from it too.
constexpr auto READER_POLL = 250ms;
constexpr int CLIPS = 40;

// Wall clock rather than steady clock, because these values are subtracted from times that the
// helper servers, separate processes, write down. A clock adjustment during a run would therefore
// shift the figures.
double unix_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Without the variable the script paths resolve against the working directory, which then has to
// be the source root.
std::filesystem::path source_dir() {
    const char* dir = std::getenv("ORLUNE_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// A helper server started with /usr/bin/python3 for the test's lifetime; it
// prints "PORT n" once it listens.
class Server {
public:
    // with_python takes its own copy, so args.front() is still the script's path in the error
    // text. If no line comes within 20 s, the empty string fails the scan just as a malformed line
    // does, and the constructor throws. "PORT 40123" gives port 40123.
    explicit Server(std::vector<std::string> args) : _process(with_python(args)) {
        const std::string line = _process.first_line(std::chrono::seconds(20)).value_or("");
        if (std::sscanf(line.c_str(), "PORT %d", &_port) != 1) {
            throw std::runtime_error("helper server did not start: " + args.front());
        }
    }
    int port() const { return _port; }

private:
    static std::vector<std::string> with_python(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/python3");
        return args;
    }

    test_support::ChildProcess _process;
    int _port = 0;
};

struct Figures {
    double median, p95, max;
};

// Sorts its own copy, so the caller's order is kept. A quantile is the element at index q * size,
// rounded down, with no interpolation: for 200 values the median is index 100 and p95 index 190,
// for 40 values indexes 20 and 38. The values must not be empty, since size() - 1 and back() both
// need an element.
Figures figures_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(values.size())))];
    };
    return {at(0.5), at(0.95), values.back()};
}

// Prints all three figures, but records only median and p95 as test properties. The limit is text
// for the reader; nothing here fails a test.
void report(const char* what, const Figures& f, const std::string& limit) {
    std::printf("%s: median %.1f ms, p95 %.1f ms, max %.1f ms (%s)\n", what, f.median, f.p95, f.max,
                limit.c_str());
    testing::Test::RecordProperty(std::string(what) + "_median_ms", std::to_string(f.median));
    testing::Test::RecordProperty(std::string(what) + "_p95_ms", std::to_string(f.p95));
}

// When each text reached the output (on the speaker's speech thread).
class Heard {
public:
    // The time is taken while the lock is held, so entries stand in the order of their times. The
    // lock is needed because the test polls size() while texts are still arriving.
    void add(std::string text) {
        std::lock_guard lock(_mutex);
        _texts.emplace_back(unix_ms(), std::move(text));
    }
    // Returns a copy, so the test can drop the first line and walk the rest without holding the
    // lock.
    std::vector<std::pair<double, std::string>> all() const {
        std::lock_guard lock(_mutex);
        return _texts;
    }
    std::size_t size() const {
        std::lock_guard lock(_mutex);
        return _texts.size();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::pair<double, std::string>> _texts;
};

// An auto output that notes when each text reaches it.
class TimingOutput final : public speech::SpeechOutput {
public:
    explicit TimingOutput(Heard& heard) : _heard(heard) {}
    speech::OutputType type() const override { return speech::OutputType::automatic; }

protected:
    // Returns at once instead of taking the time speech would, so a message does not queue behind
    // the one before it and the figure is arrival time alone.
    void do_speak(const std::string& text, bool) override { _heard.add(text); }

private:
    // Points into the library that made this output, so the library has to outlive it.
    Heard& _heard;
};

class TimingLibrary final : public speech::SpeechOutputLibrary {
public:
    Heard heard;

protected:
    // Only the automatic output is reported as available; asking for the SAPI5 one regardless
    // throws.
    bool do_auto_output_available() override { return true; }
    bool do_sapi5_output_available() override { return false; }
    std::unique_ptr<speech::SpeechOutput> do_make_auto_output() override {
        return std::make_unique<TimingOutput>(heard);
    }
    std::unique_ptr<speech::Sapi5Output> do_make_sapi5_output() override {
        throw std::runtime_error("no SAPI5 here");
    }
};

// The in-memory output, noting when each clip starts to play.
class TimingSoundOutput final : public audio::SoundOutput {
public:
    explicit TimingSoundOutput(std::shared_ptr<audio::SoundOutput> inner)
        : _inner(std::move(inner)) {}
    std::vector<std::string> device_names() override { return _inner->device_names(); }
    void set_device(std::size_t position) override { _inner->set_device(position); }
    // A null stream is passed on as null. Wrapped, it would look like a usable stream and crash on
    // the first play().
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t* data,
                                                    std::size_t size) override {
        auto stream = _inner->make_stream(data, size);
        if (!stream) {
            return nullptr;
        }
        return std::make_unique<Stream>(std::move(stream), started);
    }
    void suspend() noexcept override { _inner->suspend(); }
    // Each stream holds a reference to this vector, so this object must outlive the streams it
    // makes. There is no lock, which is why it stays on one thread.
    std::vector<double> started;  // UI thread only

private:
    class Stream final : public audio::SoundStream {
    public:
        Stream(std::unique_ptr<audio::SoundStream> inner, std::vector<double>& started)
            : _inner(std::move(inner)), _started(started) {}
        // The time is noted after the inner play() returns, so the cost of starting the clip is
        // part of the figure. Every call adds an entry, so playing a stream twice would upset the
        // test's count of clips.
        void play() override {
            _inner->play();
            _started.push_back(unix_ms());
        }
        bool is_playing() override { return _inner->is_playing(); }
        bool is_paused() override { return _inner->is_paused(); }

    private:
        std::unique_ptr<audio::SoundStream> _inner;
        std::vector<double>& _started;
    };
    std::shared_ptr<audio::SoundOutput> _inner;
};

class SpokenChatLatency : public testing::Test {
protected:
    // Runs even when an ASSERT left the test early, by which time the test's locals, helper server
    // included, are gone. Close(true) does not let the window refuse, and pump() lets wxWidgets
    // carry out the deferred destruction.
    void TearDown() override {
        if (frame != nullptr) {
            frame->Close(true);
            pump();
        }
    }
    // A fixture member, so it is destroyed only after TearDown has closed the window.
    speech::testing::SettingsFolder settings;
    MainFrame* frame = nullptr;
};

TEST_F(SpokenChatLatency, MessageAvailableToSpeakerReceivingItsText) {
    // Port 0 lets the system pick a free port, which the server then reports in its first line.
    Server youtube({(source_dir() / "tests/support/paced_youtube_server.py").string(), "--port",
                    "0", "--count", std::to_string(MESSAGES), "--period-ms", "40", "--timeout-ms",
                    std::to_string(READER_POLL.count())});
    auto library = std::make_shared<TimingLibrary>();
    adapters::youtube::YouTubeReaderTimings pace;
    pace.min_poll_interval = READER_POLL;
    pace.max_poll_interval = READER_POLL;
    MainFrameSetup setup;
    setup.reader_factory = adapters::youtube::make_youtube_reader_factory(
        "http://127.0.0.1:" + std::to_string(youtube.port()), pace);
    SpeechSetup speech_setup;
    speech_setup.speaker_environment.library = library;
    frame = new MainFrame(std::move(setup), std::move(speech_setup));
    frame->Show();
    frame->url_ctrl->ChangeValue(VALID_ID);
    click(frame->start_button);
    // The run's first line, "Reading the chat of ...", comes before the chat.
    ASSERT_TRUE(pump_until([&] { return library->heard.size() >= MESSAGES + 1; }, 40s))
        << library->heard.size() << " of " << MESSAGES << " messages spoken";

    std::vector<double> latencies;
    auto heard = library->heard.all();
    ASSERT_TRUE(heard.front().second.starts_with("Reading the chat of ")) << heard.front().second;
    // With the opening line gone, position i in the list should hold message m<i>, which the order
    // check below relies on.
    heard.erase(heard.begin());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        int index = -1;
        double available = 0;
        const std::string& text = heard[i].second;
        // The message carries its own start time: "@pace: m7 1700000000123.5" gives index 7 and
        // that time in Unix milliseconds. A text of another shape stops the test, while a wrong
        // index is only noted and the run goes on.
        ASSERT_EQ(std::sscanf(text.c_str(), "@pace: m%d %lf", &index, &available), 2) << text;
        EXPECT_EQ(index, static_cast<int>(i)) << "spoken out of order";
        latencies.push_back(heard[i].first - available);
    }
    // 250 ms + 350 ms = 600 ms. p95 is compared with it only to choose the word "within" or
    // "OVER".
    const double limit = std::chrono::duration<double, std::milli>(READER_POLL).count() + 350.0;
    const Figures f = figures_of(latencies);
    report("message_to_speaker", f,
           "limit: reader poll interval " + std::to_string(READER_POLL.count()) +
               " ms + 350 ms = " + std::to_string(static_cast<int>(limit)) + " ms; " +
               (f.p95 < limit ? "within" : "OVER"));
}

TEST_F(SpokenChatLatency, AudioFrameSentToClipStartingToPlay) {
    const auto log_path = settings.root() / "aggregor.log";
    Server aggregor({(source_dir() / "tests/support/wav_aggregor.py").string(), "--port", "0",
                     "--log", log_path.string(), "--voices", R"(["Bench"])", "--tone-ms", "20"});
    speech::SpeechSettings saved;
    saved.engine = speech::Engine::zavro;
    saved.zavro_uri = "ws://127.0.0.1:" + std::to_string(aggregor.port()) + "/";
    saved.zavro_voice = "Bench";
    // Written before the window is built, so that the engine, address and voice are in place when
    // it starts.
    settings.write(speech::format_settings_file(saved));

    auto sound =
        std::make_shared<TimingSoundOutput>(adapters::sound_output::open_sdl_sound_output());
    ASSERT_NE(sound, nullptr);
    SpeechSetup speech_setup;
    speech_setup.speaker_environment.connector = adapters::wiring::production_websocket_connector();
    // The client looks at its queue once per receive wait; a short wait keeps
    // the run short and does not touch the measured stretch.
    speech_setup.speaker_environment.zavro_timings.receive_turn = 20ms;
    speech_setup.sound_output = sound;
    speech_setup.system_sound = adapters::sound_output::make_system_sound_player();
    frame = new MainFrame({waiting_reader_factory(), {}, {}}, std::move(speech_setup));
    frame->Show();
    frame->url_ctrl->ChangeValue(VALID_ID);
    click(frame->start_button);
    // The one entry is the "Bench" voice the server was given. Waiting for it keeps connecting and
    // fetching the voice list out of the measurement.
    ASSERT_TRUE(pump_until([&] { return frame->zavro_voice_combo->GetCount() == 1; }, 10s));

    // One clip at a time, so that no clip waits for the one before it.
    for (int i = 0; i < CLIPS; ++i) {
        chat_client::WorkerEvent event;
        event.kind = chat_client::WorkerEventKind::message;
        event.text = "clip " + std::to_string(i);
        event.speak = true;
        // The event goes straight into the window's queue and the tick is called by hand, so
        // neither a chat worker nor a timer has to deliver it.
        Access::queue(*frame).put(event);
        Access::tick(*frame);
        ASSERT_TRUE(pump_until([&] { return sound->started.size() == std::size_t(i) + 1; }, 5s));
        // The condition is never true, so this simply runs the event loop for the full 40 ms,
        // twice the clip's length.
        pump_until([] { return false; }, 40ms);  // the 20 ms clip plays out
    }

    std::vector<double> sent;
    std::ifstream log(log_path);
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        std::string connection, event, when;
        std::getline(fields, connection, '\t');
        std::getline(fields, event, '\t');
        std::getline(fields, when, '\t');
        if (event == "sent-at") {
            // The log's third tab-separated field is in seconds, so 1700000000.25 becomes
            // 1700000000250 ms, the unit of unix_ms(). Lines with another event are passed over.
            sent.push_back(std::stod(when) * 1000.0);
        }
    }
    // Sends and starts are paired by position alone. That holds because each clip started before
    // the next event was queued, and because the counts must match here.
    ASSERT_EQ(sent.size(), sound->started.size());
    std::vector<double> latencies;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        latencies.push_back(sound->started[i] - sent[i]);
    }
    const Figures f = figures_of(latencies);
    // Here the median, not p95, decides the word.
    report("frame_to_clip_start", f,
           std::string("target: median under 20 ms; ") + (f.median < 20.0 ? "within" : "OVER"));
}

}  // namespace
}  // namespace orlune::gui
