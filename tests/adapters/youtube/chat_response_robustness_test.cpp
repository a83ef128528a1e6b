// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/adapters/youtube/watch_page.h"

namespace orlune::adapters::youtube {
namespace {

using orlune::testing::chat_envelope;
using orlune::testing::own_fixture;
using orlune::testing::read_text_file;
using orlune::testing::recorded_fixtures;

// One random damage: a cut, a changed byte, a lost byte or a stray structural
// character, each at a random place.
std::string mutate(const std::string& text, std::mt19937& random) {
    // The modulo below uses the size less one, so the terminating NUL is left out: 14 bytes of
    // array give 13 characters to choose from.
    static constexpr char STRUCTURAL[] = "{}[]\":,0\\ tn-";
    std::string out = text;
    if (out.empty())
        return out;
    std::uniform_int_distribution<std::size_t> position(0, out.size() - 1);
    std::uniform_int_distribution<int> kind(0, 3);
    // One to four damages are applied on top of each other, so a later one works on text already
    // changed by the earlier ones.
    const int rounds = std::uniform_int_distribution<int>(1, 4)(random);
    for (int r = 0; r < rounds && !out.empty(); ++r) {
        // The range is drawn anew each round because the rounds change the length; a position from
        // the old range could lie past the end after a cut.
        position = std::uniform_int_distribution<std::size_t>(0, out.size() - 1);
        const std::size_t at = position(random);
        switch (kind(random)) {
            case 0:
                // A cut at position 0 leaves an empty text, which ends the loop, since there is no
                // position left to choose.
                out.resize(at);
                break;
            case 1:
                // Any byte value can come out, including NUL, bytes that are not valid UTF-8, and
                // by chance the byte that was there before.
                out[at] = static_cast<char>(random() & 0xff);
                break;
            case 2:
                out.erase(at, 1);
                break;
            default:
                out.insert(at, 1, STRUCTURAL[random() % (sizeof STRUCTURAL - 1)]);
                break;
        }
    }
    return out;
}

std::vector<std::string> chat_inputs() {
    std::vector<std::string> inputs = {
        chat_envelope(read_text_file(own_fixture("chat_items.json")))};
    // The recorded responses widen the test where they are present; without them the project's own
    // file still gives 400 damaged inputs, which the limits at the end of the test must be
    // reachable with.
    if (const auto dir = recorded_fixtures(); !dir.empty()) {
        for (const char* file :
             {"youtube-chat/get_live_chat.super-sticker.json",
              "youtube-chat/get_live_chat.custom-emoji.json", "pytchat/test_stream.json"}) {
            inputs.push_back(read_text_file(dir / file));
        }
        // This file holds just the actions, so it needs the envelope that the whole responses
        // above already have.
        inputs.push_back(
            chat_envelope(read_text_file(dir / "chat-downloader/youtube_actions.json")));
    }
    return inputs;
}

TEST(ChatResponseRobustness, DamagedResponsesGiveItemsOrReaderErrorsNeverACrash) {
    // A fixed seed repeats the same damages on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20260217);
    // One parser takes all inputs in turn, so a parse that failed must not spoil the next one.
    ChatResponseParser parser;
    int errors = 0, parsed = 0;
    for (const auto& input : chat_inputs()) {
        for (int i = 0; i < 400; ++i) {
            const std::string damaged = mutate(input, random);
            try {
                const ChatResponse response = parser.parse(damaged);
                ++parsed;
                for (const auto& item : response.items) {
                    // Damage may remove or alter an id, but an item that is handed out must still
                    // have a key.
                    EXPECT_FALSE(item.key.empty());
                }
            } catch (const ReaderError& e) {
                // Only ReaderError is caught: another exception type escapes the loop and fails
                // the test.
                ++errors;
                EXPECT_NE(std::string(e.what()).find("YouTube"), std::string::npos) << e.what();
            }
        }
    }
    // The damage must reach the parser's error paths as well as its good ones.
    EXPECT_GT(errors, 100);
    // Guards the other direction: if nearly everything were refused, the check on the items' keys
    // would hardly run.
    EXPECT_GT(parsed, 10);
}

TEST(ChatResponseRobustness, EveryCutOfAResponseIsHandled) {
    const std::string input = chat_envelope(read_text_file(own_fixture("chat_items.json")));
    ChatResponseParser parser;
    // Starts with the empty text and ends one byte short of the whole. The input must therefore
    // end in a byte that matters: with a trailing line break, the last cut would still be a
    // complete document.
    for (std::size_t length = 0; length < input.size(); ++length) {
        EXPECT_THROW((void)parser.parse(input.substr(0, length)), ReaderError) << length;
    }
    // Shows that the errors above come from the cuts and not from the input itself.
    EXPECT_NO_THROW((void)parser.parse(input));
}

TEST(WatchPageRobustness, DamagedPagesGiveAnOutcomeOrAReaderErrorNeverACrash) {
    std::vector<std::string> pages;
    if (const auto dir = recorded_fixtures(); !dir.empty()) {
        // Only the part around the embedded data: the rest of a page is markup.
        const std::string html = read_text_file(dir / "youtube-chat/replay_page.html");
        // The marker must be present in the page: otherwise find gives npos and substr throws
        // std::out_of_range.
        const auto start = html.find("ytcfg.set({");
        // substr stops at the end of the text, so a page with less than 200,000 characters after
        // the marker is taken whole.
        pages.push_back(html.substr(start, 200'000));
    }
    pages.push_back(
        R"(<script>ytcfg.set({"INNERTUBE_API_KEY":"k","INNERTUBE_CONTEXT_CLIENT_NAME":1,"INNERTUBE_CLIENT_VERSION":"2.1"});</script>)"
        R"(<script>var ytInitialPlayerResponse = {"playabilityStatus":{"status":"OK"}};</script>)"
        R"(<script>var ytInitialData = {"contents":{"twoColumnWatchNextResults":{"conversationBar":{"liveChatRenderer":{)"
        R"("continuations":[{"reloadContinuationData":{"continuation":"top"}}],"header":{"liveChatHeaderRenderer":{"viewSelector":)"
        R"({"sortFilterSubMenuRenderer":{"subMenuItems":[{"continuation":{"reloadContinuationData":{"continuation":"a"}}},)"
        R"({"continuation":{"reloadContinuationData":{"continuation":"b"}}}]}}}}}}}};</script>)");
    std::mt19937 random(7);
    int errors = 0;
    for (const auto& page : pages) {
        // Large pages get few rounds to keep the test short; the small page below the recorded one
        // gets 500, so the limit on errors can be met without any recorded fixture.
        const int rounds = page.size() > 10'000 ? 30 : 500;
        for (int i = 0; i < rounds; ++i) {
            try {
                (void)parse_watch_page(mutate(page, random), "https://www.youtube.com/watch");
            } catch (const ReaderError&) {
                ++errors;
            }
        }
    }
    // Pages that still parse are not counted. This only proves that the damage reached the error
    // paths and did not land in harmless places alone.
    EXPECT_GT(errors, 10);
}

}  // namespace
}  // namespace orlune::adapters::youtube
