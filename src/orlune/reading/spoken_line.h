// SPDX-License-Identifier: MIT
#pragma once

// What speech says for a chat line, cleaned as the user chose: links as a
// word or the site's name, a run of one emoji or character once with its
// count, a channel's ":custom-emoji:" by its name, a longest length, and the
// author's name always, never, or when the author changes. The log keeps
// every text as it came; only speech is cleaned. With the default options
// the spoken line is the logged one without its time, as it always was.

#include <optional>
#include <string>
#include <string_view>

#include "orlune/chat_client/chat_message.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::reading {

// What a line says in place of a link with LinkSpeech::word_link, and after
// a text cut to CleanSpeech::max_characters.
inline constexpr std::string_view LINK_WORD = "link";
inline constexpr std::string_view CUT_TEXT_END = " and more";

// The chat text made ready for speech by the text options of `options` (the
// name option aside). With any of them on, line breaks and other control
// characters count as spaces and a run of spaces is one; the line's own
// formatting (common::single_line_text) still follows, as for the log. With
// every text option off the text is returned unchanged.
//
// - Links: "http://" and "https://" addresses, "www." ones and bare ones
//   whose last label is a common top-level domain ("youtu.be/x",
//   "example.org"); punctuation around one is not part of it. The site's name
//   is the host in lower case without "www.".
// - Repeats: three or more of one visible character in a row (an emoji with
//   its skin tone or joined parts counts as one) are said once with the
//   count: "😂 5 times", "! 7 times". Emoji and symbols count across the
//   spaces between them; a letter counts only as a word of its own ("wwww",
//   not the o's of "soooo"); digits never, as they are a number, nor the
//   punctuation that speech takes as a pause ("....", "~~~", "-----").
// - Custom emoji: ":name:" (letters, digits, hyphens and underscores, at
//   least one letter, not inside a word) is said as the name, hyphens and
//   underscores as spaces; with repeats on, a run of one counts too.
// - Length: a text longer than max_characters code points is cut at a
//   character boundary, at a space when one is near, and CUT_TEXT_END follows.
//   The line's own limit (chat_client::MAX_CHAT_TEXT_CHARACTERS) still holds
//   beyond it.
std::string clean_spoken_text(std::string_view text, const CleanSpeech& options);

// Builds the spoken line of each chat line in the order they are spoken; it
// remembers the author of the last one for NameSpeech::name_when_changed.
// One thread at a time.
class SpokenLineMaker {
public:
    // The line to speak for `message`: "name: body", "body" or, for
    // name_when_changed, the name only when the author differs from the last
    // line's (by channel id when known, else by name); a line of an
    // authorless kind (chat_client::is_authorless_kind) without an author is
    // the body alone, and the line after it names its author. The body is
    // chat_client::format_chat_body of the message with its text cleaned; so
    // labels and amounts ("Super Chat: $5.00 | ...") stay as the log has them.
    // Every call counts as a spoken line.
    std::string line_for(const chat_client::ChatMessage& message, const CleanSpeech& options);

    // The next line says its author's name again (a new run, a skipped stretch).
    void forget_last_author() noexcept;

private:
    std::optional<std::string> _last_author;
};

}  // namespace orlune::reading
