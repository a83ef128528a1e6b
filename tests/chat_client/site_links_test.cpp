// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/chat_client/site_readers.h"
#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"

namespace orlune::chat_client {
namespace {

// Checks how pasted text turns into a stream link and back, and how a link is handed to the reader
// of its site. Small helpers flatten each parse result, or its refusal, into one string, so
// accepted and refused inputs sit in the same tables and compare with a plain EXPECT_EQ. The
// canonical link tests then feed the written link back through the parser. The last tests build a
// factory from a table of sites and stub readers and look at what it passes on, throws, or
// declines to build.
const std::string VIDEO_ID = "AbCdEfGhI_-";

// What reading a pasted text gives: "<site> <id>", or the error message.
std::string parsed(const std::string& input) {
    // Only InvalidInputError becomes text. Another exception type would escape the helper and fail
    // the calling test.
    try {
        const StreamLink link = parse_stream_link(input);
        return (link.site == ChatSite::youtube  ? "youtube "
                : link.site == ChatSite::twitch ? "twitch "
                                                : "other ") +
               link.id;
    } catch (const common::InvalidInputError& error) {
        return error.what();
    }
}

// The yardstick for parsed(): the same "youtube <id>" form, but taken from extract_video_id(), so
// the two results can be compared as strings, error messages included.
std::string extracted(const std::string& input) {
    try {
        return "youtube " + extract_video_id(input);
    } catch (const common::InvalidInputError& error) {
        return error.what();
    }
}

TEST(ParseStreamLink, ReadsYouTubeLinksAndFailsAsVideoIdExtractionDoes) {
    // The short inputs are wrapped in std::string because the braced list needs a single element
    // type; a bare literal beside VIDEO_ID would not compile.
    for (const std::string& input :
         {VIDEO_ID, " https://youtu.be/" + VIDEO_ID + "?t=3 ",
          "https://www.youtube.com/watch?v=" + VIDEO_ID, "youtube.com/live/" + VIDEO_ID,
          std::string(""), std::string(" \t"), "https://example.com/watch?v=" + VIDEO_ID,
          std::string("AbCdEfGhI_"), "https://[youtube.com/watch?v=" + VIDEO_ID}) {
        EXPECT_EQ(parsed(input), extracted(input)) << "input: " << input;
    }
    // The loop would also pass if both functions refused everything, so one input is pinned to its
    // actual result.
    EXPECT_EQ(parsed("youtu.be/" + VIDEO_ID), "youtube " + VIDEO_ID);
}

TEST(ParseStreamLink, ReadsTwitchChannelLinksInEveryFormTheSiteWrites) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The refusal text is taken from a link to a foreign site, so the table below expects the same
    // message for each refused Twitch form without spelling it out.
    const std::string refused = parsed("https://example.com/");
    // Accepted names come back in lower case without slash, query or spaces: "Some_Streamer" gives
    // "some_streamer". Site pages such as "directory", other subdomains such as "clips" and a name
    // of 26 letters are refused.
    for (const Case& c : std::vector<Case>{
             {"https://www.twitch.tv/Some_Streamer", "twitch some_streamer"},
             {"twitch.tv/someone/", "twitch someone"},
             {" http://m.twitch.tv/someone?referrer=raid ", "twitch someone"},
             {"TWITCH:Someone", "twitch someone"},
             {"twitch:", refused},
             {"twitch:some one", refused},
             {"twitch.tv/" + std::string(26, 'a'), refused},
             {"https://www.twitch.tv/videos/123456", refused},
             {"https://www.twitch.tv/directory", refused},
             {"https://www.twitch.tv/", refused},
             {"https://nottwitch.tv/someone", refused},
             {"https://clips.twitch.tv/someone", refused},
         }) {
        EXPECT_EQ(parsed(c.input), c.expected) << "input: " << c.input;
    }
    EXPECT_EQ(canonical_link({ChatSite::twitch, "someone"}), "https://www.twitch.tv/someone");
    EXPECT_EQ(parsed(canonical_link({ChatSite::twitch, "someone"})), "twitch someone");
}

TEST(CanonicalLink, IsTheWatchLinkOfTheStreamAndTheHintHidesTheId) {
    EXPECT_EQ(canonical_link({ChatSite::youtube, VIDEO_ID}), canonical_stream_url(VIDEO_ID));
    EXPECT_EQ(canonical_link(parse_stream_link("https://youtu.be/" + VIDEO_ID)),
              "https://www.youtube.com/watch?v=" + VIDEO_ID);
    EXPECT_EQ(stream_link_hint(), "https://www.youtube.com/watch?v=...");
    EXPECT_EQ(stream_link_short_hint(), "youtube.com/watch?v=...");
    // The short example is still a link the field takes.
    std::string example = stream_link_short_hint();
    // The hint ends in three dots, which are swapped for the id: "youtube.com/watch?v=..." has 23
    // characters, so the replacement starts at 20.
    example.replace(example.size() - 3, 3, VIDEO_ID);
    EXPECT_EQ(parse_stream_link(example).id, VIDEO_ID);
}

// What a pasted text names: "video <id>", "channel <path>", or the error.
std::string target(const std::string& input) {
    try {
        const StreamLink link = parse_stream_link(input);
        return (link.target == StreamTarget::channel ? "channel " : "video ") + link.id;
    } catch (const common::InvalidInputError& error) {
        // A fixed word instead of the message, so these cases check that an input is refused but
        // not which text it gives.
        return "refused";
    }
}

TEST(ParseStreamLink, ReadsChannelLinksOnEveryYouTubeHostAndKeepsVideoLinksFirst) {
    // 24 characters starting with "UC"; the table refuses the same id with "XX" in front.
    const std::string channel_id = "UCa9Y57gfeY0Zro_noHRVrnw";
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"https://www.youtube.com/@SomeStreamer", "channel @SomeStreamer"},
        {"youtube.com/@SomeStreamer/live", "channel @SomeStreamer"},
        {"https://m.youtube.com/@some.streamer-1/streams?x=1#top", "channel @some.streamer-1"},
        {"  @SomeStreamer ", "channel @SomeStreamer"},
        {"https://www.youtube.com/@%E5%A7%AB/live", "channel @\xE5\xA7\xAB"},
        {"https://www.youtube.com/channel/" + channel_id, "channel channel/" + channel_id},
        {"https://music.youtube.com/channel/" + channel_id + "/live",
         "channel channel/" + channel_id},
        {"https://www.youtube.com/live/" + VIDEO_ID + "?si=x", "video " + VIDEO_ID},
        {"https://m.youtube.com/watch?v=" + VIDEO_ID, "video " + VIDEO_ID},
        {"https://music.youtube.com/watch?v=" + VIDEO_ID + "&list=x", "video " + VIDEO_ID},
        {"https://youtu.be/" + VIDEO_ID, "video " + VIDEO_ID},
        // Not channels: another site, a broken id, an empty or unsafe handle.
        {"https://example.com/@SomeStreamer", "refused"},
        {"https://www.youtube.com/channel/UCshort", "refused"},
        {"https://www.youtube.com/channel/XXa9Y57gfeY0Zro_noHRVrnw", "refused"},
        {"https://www.youtube.com/@", "refused"},
        {"https://www.youtube.com/@a%2Fb", "refused"},
        {"https://www.youtube.com/@a%0Ab", "refused"},
        {"@two words", "refused"},
        {"https://www.youtube.com/@" + std::string(101, 'a'), "refused"},
    };
    // The expected id keeps its "@" or "channel/" prefix, which tells the two channel forms apart.
    // Escapes are decoded before the check: "%E5%A7%AB" becomes three bytes of one character,
    // while "%2F" and "%0A" are refused as a slash and a line break.
    for (const auto& c : cases) {
        EXPECT_EQ(target(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(CanonicalLink, OfAChannelIsItsPageOnTheMainHost) {
    EXPECT_EQ(canonical_link(parse_stream_link("m.youtube.com/@SomeStreamer/live")),
              "https://www.youtube.com/@SomeStreamer");
    EXPECT_EQ(canonical_link(parse_stream_link(
                  "https://www.youtube.com/channel/UCa9Y57gfeY0Zro_noHRVrnw/live")),
              "https://www.youtube.com/channel/UCa9Y57gfeY0Zro_noHRVrnw");
    // The canonical link reads back as the same channel.
    const StreamLink handle = parse_stream_link("@SomeStreamer");
    // Compares whole links, not just their ids.
    EXPECT_EQ(parse_stream_link(canonical_link(handle)), handle);
}

// The least a reader can be: never alive, with empty batches. The factory tests only need an
// object to hand back.
class NoChat final : public LiveChatReader {
public:
    bool is_alive() override { return false; }
    ChatBatch get() override { return {}; }
    void terminate() override {}
};

TEST(ReaderFactoryBySite, HandsEachStreamToItsSitesReader) {
    std::vector<StreamLink> asked;
    const LiveChatReaderFactory factory = reader_factory_by_site({
        {ChatSite::youtube,
         [&](const StreamLink& stream) {
             asked.push_back(stream);
             return std::make_shared<NoChat>();
         }},
    });
    // Stops the test here, since calling an empty std::function would throw.
    ASSERT_TRUE(factory);
    EXPECT_NE(factory({ChatSite::youtube, VIDEO_ID}), nullptr);
    // One entry proves that the call above reached the reader once, with the stream unchanged.
    EXPECT_EQ(asked, (std::vector<StreamLink>{{ChatSite::youtube, VIDEO_ID}}));
}

TEST(ReaderFactoryBySite, ASiteWithoutReaderFailsAndNoReaderAtAllIsNoFactory) {
    EXPECT_FALSE(reader_factory_by_site({}));
    // A row with an empty function counts as no reader, so this table gives an empty factory just
    // as the empty one does.
    EXPECT_FALSE(reader_factory_by_site({{ChatSite::youtube, {}}}));

    // A site whose row has no reader while another has one: its streams fail
    // with a text the worker can show.
    const LiveChatReaderFactory factory = reader_factory_by_site({
        {ChatSite::youtube, {}},
        {ChatSite::youtube, [](const StreamLink&) { return std::make_shared<NoChat>(); }},
    });
    // The second row is enough for a factory to exist, yet the call below must throw: the empty
    // first row for the site decides.
    ASSERT_TRUE(factory);
    try {
        (void)factory({ChatSite::youtube, VIDEO_ID});
        // Reached only when the call returns; without it a factory that does not throw would pass.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The std::string makes this a comparison of characters, not of pointers.
        EXPECT_EQ(error.what(), std::string(SITE_WITHOUT_READER_TEXT));
    }
}

}  // namespace
}  // namespace orlune::chat_client
