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

const std::string VIDEO_ID = "AbCdEfGhI_-";

// What reading a pasted text gives: "<site> <id>", or the error message.
std::string parsed(const std::string& input) {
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

std::string extracted(const std::string& input) {
    try {
        return "youtube " + extract_video_id(input);
    } catch (const common::InvalidInputError& error) {
        return error.what();
    }
}

TEST(ParseStreamLink, ReadsYouTubeLinksAndFailsAsVideoIdExtractionDoes) {
    for (const std::string& input :
         {VIDEO_ID, " https://youtu.be/" + VIDEO_ID + "?t=3 ",
          "https://www.youtube.com/watch?v=" + VIDEO_ID, "youtube.com/live/" + VIDEO_ID,
          std::string(""), std::string(" \t"), "https://example.com/watch?v=" + VIDEO_ID,
          std::string("AbCdEfGhI_"), "https://[youtube.com/watch?v=" + VIDEO_ID}) {
        EXPECT_EQ(parsed(input), extracted(input)) << "input: " << input;
    }
    EXPECT_EQ(parsed("youtu.be/" + VIDEO_ID), "youtube " + VIDEO_ID);
}

TEST(ParseStreamLink, ReadsTwitchChannelLinksInEveryFormTheSiteWrites) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string refused = parsed("https://example.com/");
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
    example.replace(example.size() - 3, 3, VIDEO_ID);
    EXPECT_EQ(parse_stream_link(example).id, VIDEO_ID);
}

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
    ASSERT_TRUE(factory);
    EXPECT_NE(factory({ChatSite::youtube, VIDEO_ID}), nullptr);
    EXPECT_EQ(asked, (std::vector<StreamLink>{{ChatSite::youtube, VIDEO_ID}}));
}

TEST(ReaderFactoryBySite, ASiteWithoutReaderFailsAndNoReaderAtAllIsNoFactory) {
    EXPECT_FALSE(reader_factory_by_site({}));
    EXPECT_FALSE(reader_factory_by_site({{ChatSite::youtube, {}}}));

    // A site whose row has no reader while another has one: its streams fail
    // with a text the worker can show.
    const LiveChatReaderFactory factory = reader_factory_by_site({
        {ChatSite::youtube, {}},
        {ChatSite::youtube, [](const StreamLink&) { return std::make_shared<NoChat>(); }},
    });
    ASSERT_TRUE(factory);
    try {
        (void)factory({ChatSite::youtube, VIDEO_ID});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), std::string(SITE_WITHOUT_READER_TEXT));
    }
}

}  // namespace
}  // namespace orlune::chat_client
