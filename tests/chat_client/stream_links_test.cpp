#include "orlune/chat_client/stream_links.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "orlune/chat_client/chat_client.h"
#include "orlune/common/errors.h"

namespace orlune::chat_client {
namespace {

const std::string kId = "AbCdEfGhI_-";
const std::string kEmptyMessage = "Enter a YouTube livestream URL.";
const std::string kNoIdMessage =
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
        {"  AbCdEfGhI_-\t\n", "ID " + kId},
        {"", kEmptyMessage},
        {" \t\r\n ", kEmptyMessage},
        {"AbCdEfGhI_", kNoIdMessage},         // 10 characters
        {"AbCdEfGhI_-x", kNoIdMessage},       // 12 characters
        {"AbCdE GhI_-", kNoIdMessage},        // a space inside
        {"AbCdE.GhI_-", kNoIdMessage},        // a dot inside
        {"AbCdEfGh\xC3\xA9-", kNoIdMessage},  // a letter outside ASCII
    });
}

TEST(ExtractVideoId, WatchLinksOnTheMainDomain) {
    check({
        {"https://www.youtube.com/watch?v=" + kId, "ID " + kId},
        {"youtube.com/watch?v=" + kId, "ID " + kId},
        {"www.youtube.com/watch?v=" + kId, "ID " + kId},
        {"HTTPS://WWW.YouTube.COM/watch?v=" + kId, "ID " + kId},
        {"https://m.youtube.com/watch?v=" + kId, "ID " + kId},
        {"https://music.www.youtube.com/watch?v=" + kId, "ID " + kId},
        {"https://www.www.youtube.com/watch?v=" + kId, "ID " + kId},
        {"ftp+x://youtube.com/watch?v=" + kId, "ID " + kId},
        {"https://youtube.com/watch?v=&v=" + kId, "ID " + kId},
        {"https://youtube.com/watch?v&v=" + kId, "ID " + kId},
        {"https://youtube.com/watch?feature=share&v=" + kId + "&t=10#frag", "ID " + kId},
        {"https://youtube.com/watch?v=" + kId + "&v=ZZZZZZZZZZZ", "ID " + kId},
        {"https://youtube.com/watch?v=%41bCdEfGhI_%2D", "ID " + kId},
        {"https://youtube.com/watch?%76=" + kId, "ID " + kId},
        {"https://youtube.com/watch;params?v=" + kId, "ID " + kId},
        {"https://youtube.com/watch#v=" + kId, kNoIdMessage},
        {"https://youtube.com/watch?v=AbCdE+GhI_-", kNoIdMessage},  // "+" is a space
        {"https://youtube.com/watch?v=%zzCdEfGhI_-", kNoIdMessage},
        {"https://youtube.com/watch/?v=" + kId, kNoIdMessage},
        {"https://youtube.com/Watch?v=" + kId, kNoIdMessage},
        {"https://youtube.com/watch?V=" + kId, kNoIdMessage},
        {"https://youtube.com:443/watch?v=" + kId, kNoIdMessage},
        {"https://user@youtube.com/watch?v=" + kId, kNoIdMessage},
        {"https://notyoutube.com/watch?v=" + kId, kNoIdMessage},
        {"https://youtube.com.evil.example/watch?v=" + kId, kNoIdMessage},
        {"https://youtube.co/watch?v=" + kId, kNoIdMessage},
    });
}

TEST(ExtractVideoId, LiveEmbedAndShortsPaths) {
    check({
        {"https://youtube.com/live/" + kId, "ID " + kId},
        {"https://youtube.com/embed/" + kId, "ID " + kId},
        {"https://youtube.com/shorts/" + kId + "?feature=share", "ID " + kId},
        {"https://youtube.com/live/" + kId + "/extra", "ID " + kId},
        {"https://youtube.com//live//" + kId, "ID " + kId},
        {"https://youtube.com/live/" + kId + ";x=1", "ID " + kId},
        {"https://youtube.com/LIVE/" + kId, kNoIdMessage},
        {"https://youtube.com/v/" + kId, kNoIdMessage},
        {"https://youtube.com/live/", kNoIdMessage},
        {"https://youtube.com/live/AbCdEfGhI_-x", kNoIdMessage},
    });
}

TEST(ExtractVideoId, ShortLinks) {
    check({
        {"https://youtu.be/" + kId, "ID " + kId},
        {"youtu.be/" + kId + "?t=1", "ID " + kId},
        {"https://youtu.be//" + kId + "/", "ID " + kId},
        {"https://www.youtu.be/" + kId, "ID " + kId},
        {"https://YOUTU.BE/" + kId + "#x", "ID " + kId},
        {"https://m.youtu.be/" + kId, kNoIdMessage},
        {"https://youtu.be/" + kId + "x", kNoIdMessage},
        {"https://youtu.be/watch?v=" + kId, kNoIdMessage},
        {"https://youtu.be:80/" + kId, kNoIdMessage},
    });
}

TEST(ExtractVideoId, TabsAndLineBreaksInsideLinksAreIgnored) {
    check({
        {"https://www.you\ttube.com/watch?v=AbCdE\r\nfGhI_-", "ID " + kId},
        {"https://youtu.be/AbC\ndEfGhI_-", "ID " + kId},
        {"htt\tps://youtube.com/li\nve/" + kId, "ID " + kId},
        // A bare ID with a tab inside is no ID; as a link it names no domain.
        {"AbCdE\tfGhI_-", kNoIdMessage},
    });
}

TEST(ExtractVideoId, MalformedAuthorityIsReportedAsInvalidInput) {
    for (const std::string& input :
         {"https://[youtube.com/watch?v=" + kId, "http://[::1/live/" + kId,
          "https://youtube.com]/watch?v=" + kId}) {
        const std::string message = outcome(input);
        EXPECT_NE(message.rfind("ID ", 0), 0u) << input;
        EXPECT_NE(message, kNoIdMessage) << input;
        EXPECT_NE(message.find("malformed"), std::string::npos) << input;
    }
    // Brackets after the authority are ordinary path or query text.
    EXPECT_EQ(outcome("https://youtube.com/watch?v=" + kId + "&x=[1"), "ID " + kId);
}

TEST(CanonicalStreamUrl, BuildsTheWatchLinkOrFailsLikeExtraction) {
    EXPECT_EQ(orlune::canonical_stream_url(" https://youtu.be/" + kId + "?t=3 "),
              "https://www.youtube.com/watch?v=" + kId);
    EXPECT_EQ(orlune::canonical_stream_url(kId), "https://www.youtube.com/watch?v=" + kId);
    EXPECT_THROW(orlune::canonical_stream_url(""), common::InvalidInputError);
    try {
        orlune::canonical_stream_url("https://example.com/" + kId);
        ADD_FAILURE() << "no error";
    } catch (const common::InvalidInputError& error) {
        EXPECT_EQ(error.what(), kNoIdMessage);
    }
}

TEST(VideoIdPattern, AgreesWithTheIdTest) {
    const std::regex pattern{std::string(VIDEO_ID_RE)};
    for (const std::string& text :
         {kId, std::string("0123456789a"), std::string("___________"), std::string("AbCdEfGhI_"),
          std::string("AbCdEfGhI_-+"), std::string("AbCdEfGhI_+"), std::string("AbCdEfGhI_ "),
          std::string("")}) {
        EXPECT_EQ(is_video_id(text), std::regex_match(text, pattern)) << text;
    }
}

}  // namespace
}  // namespace orlune::chat_client
