// SPDX-License-Identifier: MIT
#pragma once

// Which chat lines are read aloud (the log shows every line either way), and
// which ones reading keeps when it has fallen behind.
//
// Kinds: `messages` are ordinary messages; `paid` covers everything a viewer
// paid money for in the chat: Super Chats, Super Stickers, gifts bought with
// Jewels, donation announcements and Twitch's Bits cheers; `memberships`
// covers new members, milestones, gift purchases and gift redemptions, and
// Twitch's subscriptions, renewals and gifted subscriptions; `events` covers
// the events of the chat (chat_client::is_event_kind), Twitch's raids among
// them. Roles: a line is read when
// one of its author's roles is read, or when the author has none and
// `everyone_else` is read; this holds for every kind but events, which have
// no author. Ignored authors count for every kind but events too; blocked
// words for every kind.

#include <bitset>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orlune/chat_client/chat_message.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::reading {

bool is_paid_kind(chat_client::ChatMessageKind kind) noexcept;
bool is_membership_kind(chat_client::ChatMessageKind kind) noexcept;

// A ReadFilter made ready to be asked often: names and words folded once.
// A plain value; `is_read` is const and safe on any thread.
class ReadFilterCompiled {
public:
    ReadFilterCompiled() = default;  // reads everything
    explicit ReadFilterCompiled(const ReadFilter& filter);

    // An ignored author: a display name compared without case (a leading "@"
    // on either side does not count, as names are "@handles" now), or a
    // channel id ("UC" and 22 more characters) compared exactly. Blocked
    // words: whole words without case, in any script; a word of a script
    // written without spaces (Japanese, Chinese, Thai...) matches anywhere,
    // as it has no visible boundary there. Blank entries are skipped.
    bool is_read(const chat_client::ChatMessage& message) const;

private:
    // Hashes texts and their views alike, so that a view is looked up as it is.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
    struct BlockedWords {
        TextSet words;
        // The distinct spans of the words: how many runs, or how many bytes.
        std::vector<std::size_t> spans;
    };

    bool _holds_blocked_word(std::string_view text) const;

    ReadFilter _kinds_and_roles{};  // its lists are left empty
    TextSet _ignored_names;
    TextSet _ignored_channel_ids;
    // Looked up in constant time whatever the lists' length: the cost of a
    // line grows with its text and the number of distinct spans only.
    BlockedWords _words_by_runs;
    BlockedWords _words_anywhere;
    std::bitset<256> _first_bytes;  // of the words looked up at every byte
};

// The same for one line; compiles `filter` for each call.
bool is_read(const chat_client::ChatMessage& message, const ReadFilter& filter);

// Whether a waiting line is still read after reading fell behind: paid lines
// with keep_paid, membership lines with keep_memberships, nothing else (an
// event goes as a message does). Whether
// reading is behind at all (CatchUp::enabled, behind_seconds) is the caller's.
bool kept_when_behind(const chat_client::ChatMessage& message, const CatchUp& catch_up);

}  // namespace orlune::reading
