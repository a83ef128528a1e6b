// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/watch_page.h"

#include <gtest/gtest.h>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/reader_error.h"

namespace orlune::adapters::youtube {
namespace {

using orlune::testing::read_text_file;
using orlune::testing::recorded_fixtures;

const char* WATCH_URL = "https://www.youtube.com/watch?v=qT5OTDvJK1Q&hl=en";

std::string outcome(std::string_view html, std::string_view url = WATCH_URL) {
    try {
        const WatchPage page = parse_watch_page(html, url);
        return "follow " + page.continuation.substr(0, 32);
    } catch (const std::runtime_error& e) {  // a ReaderError, or StreamEnded
        return e.what();
    }
}

TEST(WatchPage, RecordedPagesGiveTheRightOutcome) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    struct Case {
        const char* file;
        std::string expected;
    };
    // Both open chats are followed through their "Live chat" view, whose
    // token differs from the default (Top chat) one.
    const std::vector<Case> cases = {
        {"ytlivechat/HimemoriLuna.live.2026-02-17.html", "follow 0ofMyAMSGgAwAYIBCAgBGAAgACgBqA"},
        {"ytlivechat/AiraniIofifteen.live.2026-02-17.html", "follow "},
        {"youtube-chat/replay_page.html", TEXT_ENDED},
        {"ytlivechat/AkiRosenthal.memberlive.qS50yDHZOx4.2026-02-17.html", TEXT_MEMBERS_ONLY},
    };
    for (const auto& c : cases) {
        const std::string got = outcome(read_text_file(dir / c.file));
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.file;
        if (c.expected == "follow ") {
            EXPECT_GT(got.size(), c.expected.size() + 10) << c.file;
        }
    }
}

TEST(WatchPage, RecordedLivePageGivesTheClientConfiguration) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    const auto page = parse_watch_page(
        read_text_file(dir / "ytlivechat/HimemoriLuna.live.2026-02-17.html"), WATCH_URL);
    EXPECT_EQ(page.api_key, "AIzaSyAO_FJ2SlqU8Q4STEHLGCilw_Y9_11qcW8");
    EXPECT_EQ(page.client_name, "WEB");
    EXPECT_EQ(page.client_name_id, "1");
    EXPECT_EQ(page.client_version, "2.20260213.01.00");
    EXPECT_FALSE(page.visitor_data.empty());
    const auto upcoming = parse_watch_page(
        read_text_file(dir / "ytlivechat/AiraniIofifteen.live.2026-02-17.html"), WATCH_URL);
    EXPECT_NE(upcoming.continuation.find("0ofMyA"), std::string::npos);
}

// A page of the recorded shape with the given chat bar and player status.
std::string page(
    const std::string& bar, const std::string& status = R"({"status":"OK"})",
    const std::string& config =
        R"({"INNERTUBE_API_KEY":"k","INNERTUBE_CONTEXT_CLIENT_NAME":1,"INNERTUBE_CLIENT_VERSION":"2.1"})") {
    return "<script>ytcfg.set(\"w\",1);ytcfg.set(" + config +
           ");</script><script>var ytInitialPlayerResponse = {\"playabilityStatus\":" + status +
           "};</script><script>var ytInitialData = {\"contents\":{\"twoColumnWatchNextResults\":{" +
           bar + "}}};</script>";
}

TEST(WatchPage, PageStatesGiveTheirOutcome) {
    const std::string selector =
        R"("header":{"liveChatHeaderRenderer":{"viewSelector":{"sortFilterSubMenuRenderer":{"subMenuItems":[)"
        R"({"title":"Top chat","continuation":{"reloadContinuationData":{"continuation":"top"}}},)"
        R"({"title":"Live chat","continuation":{"reloadContinuationData":{"continuation":"all"}}}]}}}})";
    const std::string top_only =
        R"("conversationBar":{"liveChatRenderer":{"continuations":[{"reloadContinuationData":{"continuation":"top"}}]}})";
    struct Case {
        const char* label;
        std::string html;
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"live chat view", page(R"("conversationBar":{"liveChatRenderer":{)" + selector + "}}"),
         WATCH_URL, "follow all"},
        {"no view selector", page(top_only), WATCH_URL, "follow top"},
        {"replay",
         page(R"("conversationBar":{"liveChatRenderer":{"isReplay":true,)" + selector + "}}"),
         WATCH_URL, TEXT_ENDED},
        {"chat disabled",
         page(
             R"("conversationBar":{"conversationBarRenderer":{"availabilityMessage":{"messageRenderer":{}}}})"),
         WATCH_URL, TEXT_CHAT_DISABLED},
        {"no chat at all", page(R"("results":{})"), WATCH_URL, TEXT_NO_CHAT},
        {"player error", page(top_only, R"({"status":"ERROR"})"), WATCH_URL, TEXT_NOT_FOUND},
        {"login required", page(top_only, R"({"status":"LOGIN_REQUIRED"})"), WATCH_URL,
         TEXT_NOT_FOUND},
        {"no contents", "<script>var ytInitialData = {\"responseContext\":{}};</script>", WATCH_URL,
         TEXT_NOT_FOUND},
        {"consent host", "<html>Before you continue</html>",
         "https://consent.youtube.com/m?continue=x", TEXT_CONSENT},
        {"consent page", "<form action=\"https://consent.youtube.com/save\"></form>", WATCH_URL,
         TEXT_CONSENT},
        {"captcha", "<html>Our systems have detected unusual traffic</html>",
         "https://www.google.com/sorry/index?continue=x", TEXT_CAPTCHA},
        {"no data", "<html></html>", WATCH_URL,
         "Unexpected page from YouTube: the page has no chat data"},
        {"data cut off", "<script>var ytInitialData = {\"contents\":{\"a\":", WATCH_URL,
         "Unexpected page from YouTube: the page data is cut off"},
        {"no configuration",
         "<script>var ytInitialData = {\"contents\":{\"twoColumnWatchNextResults\":{" + top_only +
             "}}};</script>",
         WATCH_URL, "Unexpected page from YouTube: the page has no client configuration"},
        {"no client version", page(top_only, R"({"status":"OK"})", R"({"INNERTUBE_API_KEY":"k"})"),
         WATCH_URL, "Unexpected page from YouTube: no client version"},
        {"token of the wrong type",
         page(
             R"("conversationBar":{"liveChatRenderer":{"continuations":[{"reloadContinuationData":{"continuation":7}}]}})"),
         WATCH_URL, "Unexpected page from YouTube: the page data has a value of the wrong type"},
    };
    for (const auto& c : cases) {
        const std::string got = outcome(c.html, c.url);
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.label << ": " << got;
    }
}

TEST(WatchPage, EmbeddedObjectsEndAtTheirMatchingBrace) {
    EXPECT_EQ(find_json_object(R"(x = {"a":"}{\"","b":[{}]};</script>)", "x = "),
              R"({"a":"}{\"","b":[{}]})");
    EXPECT_EQ(find_json_object("ytcfg.set(\"k\",1);ytcfg.set({\"a\":1});", "ytcfg.set({"),
              "{\"a\":1}");
    EXPECT_EQ(find_json_object("x = {\"a\":{}", "x = "), "");
    EXPECT_EQ(find_json_object("nothing here", "x = "), "");
}

}  // namespace
}  // namespace orlune::adapters::youtube
