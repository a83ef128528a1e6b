// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/youtube_reader.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "adapters/youtube/fake_youtube.h"
#include "orlune/adapters/youtube/http_client.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/adapters/youtube/watch_page.h"

namespace orlune::adapters::youtube {
namespace {

using namespace std::chrono_literals;
using orlune::testing::FakeYouTube;
using orlune::testing::recorded_fixtures;
using Clock = std::chrono::steady_clock;

const chat_client::StreamLink STREAM{chat_client::ChatSite::youtube, "qT5OTDvJK1Q"};

// The values are tied to the limits in the tests. Polls 50 to 100 ms apart let a scripted chat
// arrive well within the 5 s of collect(), and a backoff capped at 2 s still leaves time for a
// retry. The request timeout of 20 s is far longer than the waits in the terminate test, so there
// a pending request cannot end by timing out.
YouTubeReaderTimings fast_timings() {
    YouTubeReaderTimings t;
    t.min_poll_interval = 50ms;
    t.max_poll_interval = 100ms;
    t.backoff_base = 50ms;
    t.backoff_cap = 2s;
    t.connect_timeout = 2s;
    t.request_timeout = 20s;
    return t;
}

// Creation already judges the stream's page, so this call can throw. The reader gets only the
// origin text, not the server object, and does not keep the server running.
std::shared_ptr<chat_client::LiveChatReader> make_reader(const FakeYouTube& server) {
    return make_youtube_reader_factory(server.origin(), fast_timings())(STREAM);
}

// Passing false leaves out the time prefix, so the lines compare equal whenever the test runs.
std::string line_of(const chat_client::ChatMessage& message) {
    return chat_client::format_chat_message(message, false);
}

// Calls get() like the worker does until `count` items arrived or time is up.
std::vector<std::string> collect(chat_client::LiveChatReader& reader, std::size_t count,
                                 std::chrono::milliseconds limit = 5s) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + limit;
    // Ends on enough lines, on the deadline or on a dead reader, so a failing chat gives a short
    // list instead of a hang. A batch is added whole and the result can exceed `count`: two lines
    // held and a batch of three give five. An exception from get() passes through and the lines
    // gathered so far are lost.
    while (lines.size() < count && Clock::now() < deadline && reader.is_alive()) {
        auto batch = reader.get();
        for (const auto& message : batch.messages) {
            lines.push_back(line_of(message));
        }
        // Shorter than the smallest poll interval of 50 ms, so get() is often called before a poll
        // is due and the pacing is left to the reader.
        std::this_thread::sleep_for(20ms);
    }
    return lines;
}

const std::vector<std::string>& SCRIPTED_LINES = orlune::testing::FAKE_CHAT_LINES;

// Turns success and failure into one string that a table can hold: a marker for a created reader,
// or the text of the exception. The server is built outside the try block, so a server that fails
// to start is not mistaken for an outcome of the reader.
std::string creation_outcome(const std::string& scenario, std::vector<std::string> extra = {}) {
    FakeYouTube server(scenario, std::move(extra));
    try {
        auto reader = make_reader(server);
        return reader->is_alive() ? "alive" : "not alive";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Redirects stay within YouTube's and Google's sites (and the testing origin's
// host): a look-alike name is another site.
TEST(HttpClient, RedirectsAreFollowedOnlyWithinTheAllowedHosts) {
    HttpOptions options;
    options.redirect_domains = {"youtube.com", "google.com", "127.0.0.1"};
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://www.youtube.com/watch?v=x", std::nullopt},
        {"https://consent.youtube.com/m?continue=x", std::nullopt},
        {"https://YouTube.COM./watch", std::nullopt},
        {"https://accounts.google.com/ServiceLogin", std::nullopt},
        {"https://127.0.0.1:8080/watch", std::nullopt},
        {"https://evilyoutube.com/watch", "evilyoutube.com"},
        {"https://www.youtube.com.example.org/watch", "www.youtube.com.example.org"},
        {"https://google.com@example.org/", "example.org"},
        {"https://www.youtube.com@127.0.0.1/", "127.0.0.1"},
        {"http://www.youtube.com/watch", "www.youtube.com"},
        {"ftp://www.youtube.com/x", "www.youtube.com"},
        {"https://127.0.0.2/", "127.0.0.2"},
        {"/relative/path", "/relative/path"},
    };
    for (const auto& [location, refused] : cases) {
        EXPECT_EQ(refused_redirect(location, options), refused) << location;
    }
    // The scheme list is separate from the host list: once http is named, the plain http location
    // passes.
    options.redirect_scheme = "http,https";
    EXPECT_EQ(refused_redirect("http://127.0.0.1:9/x", options), std::nullopt);
    // An empty host list allows no host; it does not mean that there is no restriction.
    options.redirect_domains.clear();
    EXPECT_EQ(refused_redirect("https://www.youtube.com/", options), "www.youtube.com");
}

TEST(YouTubeReader, BacklogIsSkippedAndLaterMessagesArriveOnceEachInOrder) {
    FakeYouTube server("live");
    auto reader = make_reader(server);
    // Comparing whole lists checks the order, the absence of backlog lines and the absence of
    // repeats together.
    EXPECT_EQ(collect(*reader, SCRIPTED_LINES.size()), SCRIPTED_LINES);
    // Every later poll repeats the previous item; nothing arrives twice.
    EXPECT_TRUE(collect(*reader, 1, 400ms).empty());
    EXPECT_TRUE(reader->is_alive());
}

TEST(YouTubeReader, GetAsksTheServerOnlyWhenThePollIsDue) {
    FakeYouTube server("live");
    auto reader = make_reader(server);
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
        (void)reader->get();
    }
    // The limit equals the largest poll interval. In a slower run a second poll could rightly be
    // due and the count below would prove nothing, so the test stops here with its own message.
    ASSERT_LT(Clock::now() - start, 100ms) << "the calls took too long to judge the pace";
    HttpClient client(HttpOptions{});
    HttpRequest request;
    request.url = server.origin() + "/_fake/requests";
    const auto log = client.perform(request).body;
    std::size_t polls = 0;
    // Searching on from at + 1 steps past the current hit; starting at `at` again would find the
    // same one forever.
    for (auto at = log.find("\"POST\""); at != std::string::npos;
         at = log.find("\"POST\"", at + 1)) {
        ++polls;
    }
    EXPECT_EQ(polls, 1u) << log;
}

TEST(YouTubeReader, PageStatesGiveTheirOutcomeWhenCreating) {
    struct Case {
        const char* scenario;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"live", "alive"},
        {"upcoming", "alive"},
        {"ended", TEXT_ENDED},  // as chat_client::StreamEnded
        {"members-only", TEXT_MEMBERS_ONLY},
        {"chat-disabled", TEXT_CHAT_DISABLED},
        {"not-found", TEXT_NOT_FOUND},
        {"private", TEXT_NOT_FOUND},
        {"consent", TEXT_CONSENT},
        {"page-429", TEXT_REFUSED},
    };
    const auto recorded = recorded_fixtures();
    for (const auto& c : cases) {
        EXPECT_EQ(creation_outcome(c.scenario), c.expected) << c.scenario;
        if (!recorded.empty()) {
            EXPECT_EQ(creation_outcome(c.scenario, {"--fixtures", recorded.string()}), c.expected)
                << c.scenario << " (recorded page)";
        }
    }
}

TEST(YouTubeReader, AnUpcomingStreamWithOpenChatIsFollowed) {
    FakeYouTube server("upcoming");
    auto reader = make_reader(server);
    // The list must equal the first two lines exactly, so the batch that brings the second line
    // may not bring a third.
    EXPECT_EQ(collect(*reader, 2),
              std::vector<std::string>(SCRIPTED_LINES.begin(), SCRIPTED_LINES.begin() + 2));
}

TEST(YouTubeReader, CreationFailsWithTheNetworkErrorWhenNothingListens) {
    std::string origin;
    {
        // The server is destroyed at the end of this block, which leaves an origin that was valid
        // a moment ago and where nothing listens now.
        FakeYouTube server("live");
        origin = server.origin();
    }
    try {
        (void)make_youtube_reader_factory(origin, fast_timings())(STREAM);
        FAIL() << "no error";
    } catch (const ReaderError& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The prefix
        // has 17 characters; a size above 20 therefore demands at least four more that tell the
        // cause.
        EXPECT_EQ(std::string(e.what()).rfind("Network failure: ", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), 20u) << e.what();
    }
}

TEST(YouTubeReader, AStringThatIsNoVideoIdIsRefusedBeforeAnyRequest) {
    // The string has 11 characters like a real id, so its length alone does not give it away; '&'
    // and '#' would change the meaning of a URL. The factory is made outside the EXPECT_THROW, so
    // the error must come from the call with the link.
    auto factory = make_youtube_reader_factory("http://127.0.0.1:9", fast_timings());
    EXPECT_THROW((void)factory({chat_client::ChatSite::youtube, "abc&x=1#aaa"}), ReaderError);
}

TEST(YouTubeReader, AnEndedChatMakesTheReaderNotAlive) {
    FakeYouTube server("live-ends");
    auto reader = make_reader(server);
    EXPECT_EQ(collect(*reader, SCRIPTED_LINES.size()), SCRIPTED_LINES);
    const auto deadline = Clock::now() + 2s;
    while (reader->is_alive() && Clock::now() < deadline) {
        (void)reader->get();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(reader->is_alive());
    EXPECT_TRUE(reader->stream_ended()) << "YouTube's own end of the chat is the stream's end";
}

const chat_client::StreamLink CHANNEL{chat_client::ChatSite::youtube, "@loopback",
                                      chat_client::StreamTarget::channel};

// What creating a reader of CHANNEL gives: "reading <video id> | <title> |
// <channel>", "waiting: <text>" or the error's text.
std::string channel_outcome(const std::string& scenario, std::vector<std::string> extra,
                            const chat_client::StreamLink& channel = CHANNEL) {
    FakeYouTube server(scenario, std::move(extra));
    try {
        auto reader = make_youtube_reader_factory(server.origin(), fast_timings())(channel);
        const chat_client::FollowedStream followed = reader->followed();
        return "reading " + followed.video_id + " | " + followed.title + " | " + followed.channel;
    } catch (const chat_client::StreamNotLive& e) {
        return std::string("waiting: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(YouTubeReader, AChannelIsReadThroughItsLivePageOrWaitedFor) {
    const std::string reading = "reading AbCdEfGhI_- | Loopback live stream | Loopback Channel";
    EXPECT_EQ(channel_outcome("live", {}), reading);
    EXPECT_EQ(channel_outcome("live", {},
                              {chat_client::ChatSite::youtube, "channel/UCa9Y57gfeY0Zro_noHRVrnw",
                               chat_client::StreamTarget::channel}),
              reading);
    EXPECT_EQ(channel_outcome("live", {"--live-after", "-1", "--channel-name", "Night \"Owl\""}),
              "waiting: Waiting for Night \"Owl\" to go live");
    const std::string scheduled = channel_outcome("live", {"--live-after", "3600", "--scheduled"});
    EXPECT_TRUE(scheduled.starts_with("waiting: Waiting for Loopback Channel to go live "))
        << scheduled;
    EXPECT_NE(scheduled.find(" at "), std::string::npos) << scheduled;
    // Hostile channel pages are reader errors, never a crash or a flood.
    EXPECT_EQ(channel_outcome("live", {"--channel-page", "malformed"})
                  .rfind("Unexpected page from YouTube: ", 0),
              0u);
    EXPECT_NE(channel_outcome("live", {"--channel-page", "huge"}), reading);
    const auto recorded = recorded_fixtures();
    if (!recorded.empty()) {
        EXPECT_EQ(channel_outcome("live", {"--fixtures", recorded.string()})
                      .rfind("reading qT5OTDvJK1Q | ", 0),
                  0u);
    }
}

TEST(YouTubeReader, AChannelThatGoesLiveIsReadFromTheSameLivePage) {
    FakeYouTube server("live", {"--live-after", "0.5"});
    auto factory = make_youtube_reader_factory(server.origin(), fast_timings());
    EXPECT_THROW((void)factory(CHANNEL), chat_client::StreamNotLive);
    std::this_thread::sleep_for(600ms);
    auto reader = factory(CHANNEL);
    EXPECT_EQ(collect(*reader, SCRIPTED_LINES.size()), SCRIPTED_LINES);
}

TEST(YouTubeReader, RefusalsAndServerErrorsBackOffWithoutEndingTheChat) {
    for (const char* scenario : {"poll-429", "poll-500"}) {
        SCOPED_TRACE(scenario);
        FakeYouTube server(scenario);
        auto reader = make_reader(server);
        const auto start = Clock::now();
        std::vector<std::string> lines;
        // Unlike the broken polls in the next test, these answers must be absorbed by the reader:
        // an exception from get() would leave collect() and fail here.
        EXPECT_NO_THROW(lines = collect(*reader, 2));
        EXPECT_TRUE(reader->is_alive());
        EXPECT_EQ(lines,
                  std::vector<std::string>(SCRIPTED_LINES.begin(), SCRIPTED_LINES.begin() + 2));
        // The reader's own backoff starts at 50 ms, so a full second before the lines arrive
        // points to the server's header as the cause of the wait.
        if (std::string(scenario) == "poll-429") {
            EXPECT_GE(Clock::now() - start, 1s) << "Retry-After: 1 was not honoured";
        }
    }
}

TEST(YouTubeReader, BrokenPollsAreReaderErrorsWithClearTexts) {
    struct Case {
        const char* scenario;
        std::string text_start;
        bool alive_after;
    };
    // A cut-off answer or a dropped connection is reported but leaves the reader usable, while a
    // 403 ends it.
    const std::vector<Case> cases = {
        {"poll-truncated", "Unexpected response from YouTube: ", true},
        {"poll-reset", "Network failure: ", true},
        {"poll-forbidden",
         "YouTube answered with HTTP status 403: The caller does not have permission", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        FakeYouTube server(c.scenario);
        auto reader = make_reader(server);
        std::string error;
        const auto deadline = Clock::now() + 3s;
        while (error.empty() && Clock::now() < deadline) {
            try {
                (void)reader->get();
            } catch (const ReaderError& e) {
                error = e.what();
            }
            std::this_thread::sleep_for(20ms);
        }
        // If no error came within 3 s, `error` is still empty and this comparison fails, so
        // silence does not pass as success.
        EXPECT_EQ(error.substr(0, c.text_start.size()), c.text_start) << error;
        EXPECT_EQ(reader->is_alive(), c.alive_after);
    }
}

TEST(YouTubeReader, TerminateFromAnotherThreadEndsAPendingGetWithin100Ms) {
    FakeYouTube server("poll-slow");
    auto reader = make_reader(server);
    // The return time is taken inside the thread, so a late wake-up of the test thread does not
    // count against the 100 ms. The lambda uses `reader` by reference; the future is declared
    // later and its destructor waits for the thread, so the reader outlives the call even when an
    // assertion leaves early.
    auto pending = std::async(std::launch::async, [&] {
        auto batch = reader->get();
        return std::make_pair(Clock::now(), batch.messages.size());
    });
    std::this_thread::sleep_for(150ms);  // the poll is now waiting for the server
    ASSERT_EQ(pending.wait_for(0ms), std::future_status::timeout);
    const auto terminated_at = Clock::now();
    reader->terminate();
    // Checked before pending.get(), which would otherwise block until the request ended by itself.
    ASSERT_EQ(pending.wait_for(1s), std::future_status::ready);
    const auto [returned_at, count] = pending.get();
    EXPECT_LT(returned_at - terminated_at, 100ms);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(reader->is_alive());
    // terminate() may be repeated, and get() afterwards returns promptly without an exception, so
    // a worker's last call does no harm.
    EXPECT_NO_THROW(reader->terminate());
    const auto again = Clock::now();
    EXPECT_NO_THROW((void)reader->get());
    EXPECT_LT(Clock::now() - again, 50ms);
}

}  // namespace
}  // namespace orlune::adapters::youtube
