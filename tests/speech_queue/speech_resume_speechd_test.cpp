// SPDX-License-Identifier: MIT
// A chat line that the screen reader cuts off goes on from the word it was cut
// in, once the reader has been quiet a moment, against a real Speech
// Dispatcher (run through tests/support/run_speechd_clients.sh, whose chat
// module reports the index marks of the SSML it is handed as its "speech"
// reaches them and records what was heard). A line holding SSML's own
// characters is heard exactly as written, whole and when resumed.

#include <gtest/gtest.h>
#include <libspeechd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/ssml_text.h"
#include "orlune/speech/speech_queue.h"

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;

struct Record {
    std::string kind;  // start, stop or end
    double at = 0;     // unix time
    std::string text;
};

std::vector<Record> read_records(const char* variable) {
    std::vector<Record> records;
    const char* path = std::getenv(variable);
    std::ifstream in(path != nullptr ? path : "");
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        records.push_back({line.substr(0, first),
                           std::stod(line.substr(first + 1, second - first - 1)),
                           line.substr(second + 1)});
    }
    return records;
}

template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds patience = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(MarkedSsml, EveryCharacterOfTheTextIsEscapedAndEachWordMarked) {
    EXPECT_EQ(adapters::marked_ssml("a <b> & \"c\" 'd'"),
              "<speak><mark name=\"o0\"/>a <mark name=\"o2\"/>&lt;b&gt; <mark name=\"o6\"/>&amp; "
              "<mark name=\"o8\"/>&quot;c&quot; <mark name=\"o12\"/>&apos;d&apos;"
              "<mark name=\"o15\"/></speak>");
    EXPECT_EQ(adapters::marked_ssml("x\x01y", 700ms),
              "<speak><break time=\"700ms\"/><mark name=\"o0\"/>x y<mark name=\"o3\"/></speak>");
    struct Case {
        const char* name;
        std::optional<std::size_t> offset;
    };
    for (const Case& c :
         {Case{"o0", 0}, Case{"o215", 215}, Case{"o", std::nullopt}, Case{"o12x", std::nullopt},
          Case{"__spd_1", std::nullopt}, Case{"o-1", std::nullopt}}) {
        EXPECT_EQ(adapters::mark_offset(c.name), c.offset) << c.name;
    }
}

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ORLUNE_CAPTURE_CHAT") == nullptr) {
            GTEST_SKIP() << "run through tests/support/run_speechd_clients.sh";
        }
        std::ofstream(std::getenv("ORLUNE_CAPTURE_CHAT"), std::ios::trunc);
        std::ofstream(std::getenv("ORLUNE_CAPTURE_READER"), std::ios::trunc);
        auto made = library->make_auto_output();
        ASSERT_TRUE(made) << made.error().message;
        output = std::move(made.value());
        SpeechQueueHandlers handlers;
        handlers.output_for_text = [this]() -> std::optional<SpeechOutput*> {
            return output.get();
        };
        queue = std::make_unique<SpeechQueue>(std::move(handlers), timings);
    }
    void TearDown() override {
        if (queue) {
            queue->shut_down([this] { (void)output->close(); });
        }
    }

    SpeechQueueTimings timings{};
    std::shared_ptr<SpeechOutputLibrary> library = adapters::make_platform_speech_output_library();
    std::unique_ptr<SpeechOutput> output;
    std::unique_ptr<SpeechQueue> queue;
};

TEST_F(ResumeTest, ALineCutOffGoesOnFromTheWordItWasCutInOnceTheReaderIsQuiet) {
    // Each line is cut about a second into its speech, some words in.
    const std::vector<std::string> lines = {
        "one two three four five six seven eight nine ten eleven twelve thirteen",
        "<b>Tom</b> & \"Jerry\" say 5 < 6 && 'it's' <mark name=\"o0\"/> &amp; done here"};
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::ofstream(std::getenv("ORLUNE_CAPTURE_CHAT"), std::ios::trunc);
        std::ofstream(std::getenv("ORLUNE_CAPTURE_READER"), std::ios::trunc);
        queue->push(line);
        ASSERT_TRUE(wait_until([] { return !read_records("ORLUNE_CAPTURE_CHAT").empty(); }));
        std::this_thread::sleep_for(1200ms);
        // The screen reader's own client speaks over it.
        SPDConnection* reader = spd_open("orca", "main", nullptr, SPD_MODE_SINGLE);
        ASSERT_NE(reader, nullptr);
        ASSERT_GE(spd_say(reader, SPD_MESSAGE, "reader speaks"), 0);
        ASSERT_TRUE(wait_until([] {
            const auto records = read_records("ORLUNE_CAPTURE_READER");
            return !records.empty() && records.back().kind == "end";
        }));
        // In the quiet after the reader's last word, the rest waits silently
        // and is not heard yet: the stop key has nothing to cut.
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(queue->silence_current());
        ASSERT_TRUE(queue->wait_until_idle(30s));
        spd_close(reader);

        const auto chat = read_records("ORLUNE_CAPTURE_CHAT");
        const double reader_end = read_records("ORLUNE_CAPTURE_READER").back().at;
        ASSERT_EQ(chat.size(), 4u);
        EXPECT_EQ(chat[0].kind, "start");
        EXPECT_EQ(chat[0].text, line);  // heard as written
        ASSERT_EQ(chat[1].kind, "stop");
        const std::string& heard = chat[1].text;
        ASSERT_GT(heard.size(), 4u) << "cut before its words";
        ASSERT_EQ(line.compare(0, heard.size(), heard), 0);
        // The rest begins at the word the cut fell in, not at the first word.
        ASSERT_EQ(chat[2].kind, "start");
        const std::string& rest = chat[2].text;
        ASSERT_LT(rest.size(), line.size());
        const std::size_t from = line.size() - rest.size();
        EXPECT_EQ(line.substr(from), rest);
        EXPECT_EQ(line[from - 1], ' ');
        EXPECT_LE(from, heard.size());
        EXPECT_GT(from + 12, heard.size()) << "resumed far before the cut";
        EXPECT_GE(chat[2].at - reader_end, 0.6) << "no quiet after the reader's last word";
        EXPECT_EQ(chat[3].kind, "end");
        EXPECT_EQ(chat[3].text, rest);
    }
}

}  // namespace
}  // namespace orlune::speech
