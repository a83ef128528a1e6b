// SPDX-License-Identifier: MIT
#include "orlune/chat_client/stream_links.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "orlune/chat_client/chat_client.h"
#include "orlune/common/errors.h"

namespace orlune::chat_client {
namespace {

const std::string VIDEO_ID = "AbCdEfGhI_-";
const std::string EMPTY_MESSAGE = "Enter a YouTube livestream URL.";
const std::string NO_ID_MESSAGE =
    "Enter a direct YouTube stream URL that includes a video ID (for example, a watch or "
    "youtu.be link).";

// The message of the invalid-input error, or "ID <id>" when there was none.
std::string outcome(const std::string& input) {
    try {
        return "ID " + extract_video_id(input);
    } catch (const common::InvalidInputError& error) {
        return error.what();
    }
}

struct LinkCase {
    std::string input;
    std::string expected;  // "ID ..." or the error message
};

void check(const std::vector<LinkCase>& cases) {
    for (const LinkCase& c : cases) {
        EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(ExtractVideoId, BareIdsAndEmptyInput) {
    check({
        {"  AbCdEfGhI_-\t\n", "ID " + VIDEO_ID},
        {"", EMPTY_MESSAGE},
        {" \t\r\n ", EMPTY_MESSAGE},
        {"AbCdEfGhI_", NO_ID_MESSAGE},         // 10 characters
        {"AbCdEfGhI_-x", NO_ID_MESSAGE},       // 12 characters
        {"AbCdE GhI_-", NO_ID_MESSAGE},        // a space inside
        {"AbCdE.GhI_-", NO_ID_MESSAGE},        // a dot inside
        {"AbCdEfGh\xC3\xA9-", NO_ID_MESSAGE},  // a letter outside ASCII
    });
}

TEST(ExtractVideoId, WatchLinksOnTheMainDomain) {
    check({
        {"https://www.youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"www.youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"HTTPS://WWW.YouTube.COM/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://m.youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://music.www.youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://www.www.youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"ftp+x://youtube.com/watch?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/watch?v=&v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/watch?v&v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/watch?feature=share&v=" + VIDEO_ID + "&t=10#frag", "ID " + VIDEO_ID},
        {"https://youtube.com/watch?v=" + VIDEO_ID + "&v=ZZZZZZZZZZZ", "ID " + VIDEO_ID},
        {"https://youtube.com/watch?v=%41bCdEfGhI_%2D", "ID " + VIDEO_ID},
        {"https://youtube.com/watch?%76=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/watch;params?v=" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/watch#v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com/watch?v=AbCdE+GhI_-", NO_ID_MESSAGE},  // "+" is a space
        {"https://youtube.com/watch?v=%zzCdEfGhI_-", NO_ID_MESSAGE},
        {"https://youtube.com/watch/?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com/Watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com/watch?V=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com:443/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://user@youtube.com/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://notyoutube.com/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com.evil.example/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.co/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
    });
}

TEST(ExtractVideoId, LiveEmbedAndShortsPaths) {
    check({
        {"https://youtube.com/live/" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/embed/" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/shorts/" + VIDEO_ID + "?feature=share", "ID " + VIDEO_ID},
        {"https://youtube.com/live/" + VIDEO_ID + "/extra", "ID " + VIDEO_ID},
        {"https://youtube.com//live//" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://youtube.com/live/" + VIDEO_ID + ";x=1", "ID " + VIDEO_ID},
        {"https://youtube.com/LIVE/" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com/v/" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtube.com/live/", NO_ID_MESSAGE},
        {"https://youtube.com/live/AbCdEfGhI_-x", NO_ID_MESSAGE},
    });
}

TEST(ExtractVideoId, ShortLinks) {
    check({
        {"https://youtu.be/" + VIDEO_ID, "ID " + VIDEO_ID},
        {"youtu.be/" + VIDEO_ID + "?t=1", "ID " + VIDEO_ID},
        {"https://youtu.be//" + VIDEO_ID + "/", "ID " + VIDEO_ID},
        {"https://www.youtu.be/" + VIDEO_ID, "ID " + VIDEO_ID},
        {"https://YOUTU.BE/" + VIDEO_ID + "#x", "ID " + VIDEO_ID},
        {"https://m.youtu.be/" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtu.be/" + VIDEO_ID + "x", NO_ID_MESSAGE},
        {"https://youtu.be/watch?v=" + VIDEO_ID, NO_ID_MESSAGE},
        {"https://youtu.be:80/" + VIDEO_ID, NO_ID_MESSAGE},
    });
}

TEST(ExtractVideoId, TabsAndLineBreaksInsideLinksAreIgnored) {
    check({
        {"https://www.you\ttube.com/watch?v=AbCdE\r\nfGhI_-", "ID " + VIDEO_ID},
        {"https://youtu.be/AbC\ndEfGhI_-", "ID " + VIDEO_ID},
        {"htt\tps://youtube.com/li\nve/" + VIDEO_ID, "ID " + VIDEO_ID},
        // A bare ID with a tab inside is no ID; as a link it names no domain.
        {"AbCdE\tfGhI_-", NO_ID_MESSAGE},
    });
}

TEST(ExtractVideoId, MalformedAuthorityIsReportedAsInvalidInput) {
    for (const std::string& input :
         {"https://[youtube.com/watch?v=" + VIDEO_ID, "http://[::1/live/" + VIDEO_ID,
          "https://youtube.com]/watch?v=" + VIDEO_ID}) {
        const std::string message = outcome(input);
        EXPECT_NE(message.rfind("ID ", 0), 0u) << input;
        EXPECT_NE(message, NO_ID_MESSAGE) << input;
        EXPECT_NE(message.find("malformed"), std::string::npos) << input;
    }
    // Brackets after the authority are ordinary path or query text.
    EXPECT_EQ(outcome("https://youtube.com/watch?v=" + VIDEO_ID + "&x=[1"), "ID " + VIDEO_ID);
}

TEST(CanonicalStreamUrl, BuildsTheWatchLinkOrFailsLikeExtraction) {
    EXPECT_EQ(orlune::canonical_stream_url(" https://youtu.be/" + VIDEO_ID + "?t=3 "),
              "https://www.youtube.com/watch?v=" + VIDEO_ID);
    EXPECT_EQ(orlune::canonical_stream_url(VIDEO_ID),
              "https://www.youtube.com/watch?v=" + VIDEO_ID);
    EXPECT_THROW(orlune::canonical_stream_url(""), common::InvalidInputError);
    try {
        orlune::canonical_stream_url("https://example.com/" + VIDEO_ID);
        ADD_FAILURE() << "no error";
    } catch (const common::InvalidInputError& error) {
        EXPECT_EQ(error.what(), NO_ID_MESSAGE);
    }
}

TEST(VideoIdPattern, AgreesWithTheIdTest) {
    const std::regex pattern{std::string(VIDEO_ID_RE)};
    for (const std::string& text :
         {VIDEO_ID, std::string("0123456789a"), std::string("___________"),
          std::string("AbCdEfGhI_"), std::string("AbCdEfGhI_-+"), std::string("AbCdEfGhI_+"),
          std::string("AbCdEfGhI_ "), std::string("")}) {
        EXPECT_EQ(is_video_id(text), std::regex_match(text, pattern)) << text;
    }
}

}  // namespace
}  // namespace orlune::chat_client
