// SPDX-License-Identifier: MIT
// Hostile text for the byte-level code of reading: random pieces of emoji,
// cut UTF-8, links, shortcuts and control characters. The sanitizer builds
// run these too.

#include <gtest/gtest.h>

#include <random>

#include "orlune/common/text.h"
#include "orlune/reading/read_filter.h"
#include "orlune/reading/reading_settings_file.h"
#include "orlune/reading/spoken_line.h"

namespace orlune::reading {
namespace {

// Feeds random text to the speech cleaner and the filter, and randomly damaged JSON to the
// settings parser, then checks limits that must hold whatever the input was. random_text() builds
// the texts, and code_points() measures the cleaned result by decoding it. The generators start
// from fixed seeds, so a failure comes back on the next run with the same standard library. The
// loop in code_points() ends only because decode_utf8() moves pos forward on each call, broken
// bytes included.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        (void)common::decode_utf8(text, pos);
        ++count;
    }
    return count;
}

// Joins 0 to 60 pieces picked at random, so the empty text occurs too. Pieces may combine across
// their borders: "\xC3" followed by "\x80" forms a whole character, while either alone is broken.
std::string random_text(std::mt19937& random, bool valid) {
    // Order matters here: the last six entries, from "\xF0\x9F" on, are left out when valid text
    // is wanted. A new well-formed piece belongs before them. The NUL is built as a std::string
    // because a plain literal would end at it and be empty.
    static const std::vector<std::string> PIECES = {"😂",
                                                    "👍🏽",
                                                    "\u200D",
                                                    "👨‍👩‍👧",
                                                    "❤️",
                                                    "🇯🇵",
                                                    "e\u0301",
                                                    "क्ष",
                                                    "ि",
                                                    "\uFE0F",
                                                    ":",
                                                    ":yt:",
                                                    "-",
                                                    "_",
                                                    "www.",
                                                    "http://",
                                                    "https://a.b/",
                                                    ".com",
                                                    "youtu.be/",
                                                    "/",
                                                    " ",
                                                    "  ",
                                                    "\n",
                                                    "\t",
                                                    "!",
                                                    ".",
                                                    "a",
                                                    "w",
                                                    "1",
                                                    "ж",
                                                    "ネ",
                                                    "ش",
                                                    "\xE2\x80\xAE",
                                                    "@",
                                                    "\xF0\x9F",
                                                    "\xFF",
                                                    "\xC3",
                                                    "\x80",
                                                    "\xED\xA0\x80",
                                                    std::string(1, '\0')};
    // With the 40 pieces above, valid text draws from the first 34. If the number of entries in
    // the tail changes, the 6 must change with it.
    const std::size_t usable = valid ? PIECES.size() - 6 : PIECES.size();
    std::uniform_int_distribution<std::size_t> piece(0, usable - 1);
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < count; ++i) {
        text += PIECES[piece(random)];
    }
    return text;
}

// The filter's answer is thrown away: for is_read() the test asks only that it survives the text,
// which is where the sanitizers help.
TEST(ReadingRobustness, AnyTextIsCleanedAndFilteredWithinItsLimits) {
    std::mt19937 random(20261221);
    // These entries are pieces of random_text() or, like "www", part of one, so the matching code
    // meets real hits and not only misses.
    const ReadFilterCompiled filter(
        ReadFilter{.ignored_authors = {"w", "ж"}, .blocked_words = {"a", "ネ", "😂", "www"}});
    for (int i = 0; i < 3000; ++i) {
        // The options come from separate parts of i, so every combination turns up within 96
        // rounds. For i = 22 the text is valid, links is 1, repeats are collapsed, emoji names are
        // off and the limit is 20.
        const bool valid = i % 2 == 0;
        const std::string text = random_text(random, valid);
        const CleanSpeech options{.links = static_cast<LinkSpeech>(i % 3),
                                  .collapse_repeats = (i & 4) != 0,
                                  .custom_emoji_names = (i & 8) != 0,
                                  .max_characters = (i & 16) != 0 ? 20u : 0u};
        const std::string spoken = clean_spoken_text(text, options);
        if (valid) {
            // Broken input carries no promise about the output's encoding, so only rounds with
            // valid text check it.
            EXPECT_TRUE(common::is_valid_utf8(spoken)) << text;
        }
        if (options.max_characters > 0) {
            // The end mark comes on top of the limit. Its size() is never less than its number of
            // code points, so the bound may be a little loose but not too tight.
            EXPECT_LE(code_points(spoken), options.max_characters + CUT_TEXT_END.size()) << text;
        }
        (void)filter.is_read(chat_client::ChatMessage{.author = text, .text = text});
    }
}

TEST(ReadingRobustness, ADamagedSettingsFileGivesSettingsWithinTheirLimitsOrAnError) {
    std::mt19937 random(7);
    // Starting from a complete file lets most damage land inside real keys and values. It must not
    // be empty, or damaged.size() - 1 below would wrap around.
    const std::string original = format_reading_settings(ReadingSettings{});
    int errors = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string damaged = original;
        for (int r = 0; r < 3; ++r) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(random);
            static constexpr char STRUCTURAL[] = "{}[]\":,0-9e.tn \\";
            // Subtracting 1 leaves out the literal's closing NUL, giving 16 characters; "0-9" is
            // three of them, not a range. Bytes are replaced, never added or removed, and a
            // replacement may equal what stood there.
            damaged[at] = STRUCTURAL[random() % (sizeof STRUCTURAL - 1)];
        }
        try {
            const ReadingSettings s = parse_reading_settings(damaged);
            // The default 30 can turn into 90 or -0, still valid JSON, so the range has to be
            // enforced on the value itself.
            EXPECT_GE(s.catch_up.behind_seconds, MIN_BEHIND_SECONDS);
            EXPECT_LE(s.catch_up.behind_seconds, MAX_BEHIND_SECONDS);
            // 0 stands for no limit and is allowed beside the range.
            EXPECT_TRUE(s.clean_speech.max_characters == 0 ||
                        (s.clean_speech.max_characters >= MIN_SPOKEN_CHARACTERS &&
                         s.clean_speech.max_characters <= MAX_SPOKEN_CHARACTERS));
            for (const auto& value :
                 {s.local_voice.rate, s.local_voice.pitch, s.local_voice.volume}) {
                // An unset value, null in the file, is allowed as well.
                EXPECT_TRUE(!value || (*value >= MIN_VOICE_VALUE && *value <= MAX_VOICE_VALUE));
            }
        } catch (const std::invalid_argument&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 100);  // the damage reaches the error path as well
}

}  // namespace
}  // namespace orlune::reading
