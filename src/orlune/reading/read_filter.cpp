// SPDX-License-Identifier: MIT
#include "orlune/reading/read_filter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "orlune/common/text.h"
#include "orlune/reading/unicode_text.h"

namespace orlune::reading {

namespace {

using chat_client::ChatMessageKind;

// "UC" and 22 characters of URL-safe base64, the form of every channel id.
bool looks_like_channel_id(std::string_view text) noexcept {
    return text.size() == 24 && text.substr(0, 2) == "UC" && common::is_url_safe_base64(text);
}

std::string folded_name(std::string_view name) {
    std::string_view trimmed = common::trim_view(name);
    if (!trimmed.empty() && trimmed.front() == '@') {
        trimmed.remove_prefix(1);
    }
    return fold_text(trimmed);
}

// Characters that only hide or split text: zero-width ones, the soft hyphen
// and the bidirectional formatting characters.
bool hides_text(char32_t c) noexcept {
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

// The text as the filter compares it: folded, every control character a
// space and the characters that hide text left out, so that none of them
// can smuggle a word past the filter ("spo\u200Biler").
std::string matching_text(std::string_view text) {
    // Folding never makes a character longer (and is kept from doing so
    // below), so the text's size is enough.
    std::string out(text.size(), '\0');
    std::size_t kept = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            const bool control = byte < 0x20 || byte == 0x7F;
            out[kept++] = control                      ? ' '
                          : byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32)
                                                       : static_cast<char>(byte);
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = common::decode_utf8(text, pos);
        if (c <= 0x9F || c == 0x2028 || c == 0x2029) {
            out[kept++] = ' ';
        } else if (hides_text(c)) {
            continue;
        } else if (const char32_t folded = fold_case(c); folded == c) {
            for (std::size_t i = start; i < pos; ++i) {
                out[kept++] = text[i];  // as it was, also U+FFFD's stand-in bytes
            }
        } else {
            std::string encoded;
            common::append_utf8(encoded, folded);
            if (encoded.size() > pos - start) {
                encoded = text.substr(start, pos - start);  // keeps the size bound
            }
            for (const char e : encoded) {
                out[kept++] = e;
            }
        }
    }
    out.resize(kept);
    return out;
}

// The code point that ends just before `pos`, or 0 at the start.
char32_t code_point_before(std::string_view text, std::size_t pos) noexcept {
    if (pos == 0) {
        return 0;
    }
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return common::decode_utf8(text, start);
}

char32_t code_point_at(std::string_view text, std::size_t pos) noexcept {
    return pos < text.size() ? common::decode_utf8(text, pos) : 0;
}

// A letter or digit of a script written with spaces: the characters that
// make up a word whose edges are visible.
bool is_spaced_word_character(char32_t c) noexcept {
    return is_word_character(c) && !is_unspaced_script(c);
}

// True when `word` (folded), found in `text` (folded) at `at`, stands there
// as a whole word: the characters around it are no letters or digits, or
// belong to a script without spaces (a Latin word in a Japanese sentence is a
// word of its own), or the word's own edge does.
bool stands_alone(std::string_view text, std::size_t at, std::string_view word) noexcept {
    const char32_t first = code_point_at(word, 0);
    const char32_t last = code_point_before(word, word.size());
    const char32_t before = code_point_before(text, at);
    const char32_t after = code_point_at(text, at + word.size());
    const bool open_start =
        is_unspaced_script(first) || is_unspaced_script(before) || !is_word_character(before);
    const bool open_end =
        is_unspaced_script(last) || is_unspaced_script(after) || !is_word_character(after);
    return open_start && open_end;
}

// The runs of `text` (folded): its longest stretches of spaced word
// characters, each as its first byte and the byte after it.
std::vector<std::pair<std::size_t, std::size_t>> word_runs(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t pos = 0;
    bool in_run = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const bool spaced = is_spaced_word_character(common::decode_utf8(text, pos));
        if (spaced && !in_run) {
            runs.emplace_back(start, pos);
        } else if (spaced) {
            runs.back().second = pos;
        }
        in_run = spaced;
    }
    return runs;
}

bool role_is_read(const chat_client::AuthorRoles& roles, const ReadFilter& filter) noexcept {
    if (!roles.any()) {
        return filter.everyone_else;
    }
    return (roles.owner && filter.owner) || (roles.moderator && filter.moderators) ||
           (roles.member && filter.members) || (roles.verified && filter.verified);
}

}  // namespace

bool is_paid_kind(ChatMessageKind kind) noexcept {
    return kind == ChatMessageKind::paid_message || kind == ChatMessageKind::paid_sticker ||
           kind == ChatMessageKind::jewels_gift || kind == ChatMessageKind::donation ||
           kind == ChatMessageKind::cheer;
}

bool is_membership_kind(ChatMessageKind kind) noexcept {
    return kind == ChatMessageKind::membership_item ||
           kind == ChatMessageKind::membership_milestone ||
           kind == ChatMessageKind::membership_gift || kind == ChatMessageKind::gift_redemption ||
           kind == ChatMessageKind::subscription || kind == ChatMessageKind::subscription_renewal ||
           kind == ChatMessageKind::subscription_gift;
}

ReadFilterCompiled::ReadFilterCompiled(const ReadFilter& filter) : _kinds_and_roles(filter) {
    _kinds_and_roles.ignored_authors.clear();
    _kinds_and_roles.blocked_words.clear();
    for (const std::string& entry : filter.ignored_authors) {
        const std::string_view trimmed = common::trim_view(entry);
        if (looks_like_channel_id(trimmed)) {
            _ignored_channel_ids.emplace(trimmed);
        }
        if (std::string name = folded_name(trimmed); !name.empty()) {
            _ignored_names.insert(std::move(name));
        }
    }
    // A word is compared in the form its text is: folded, hiding characters
    // left out. One whose both edges are spaced word characters can only
    // stand in a text as a whole number of runs (word_runs), so it is looked
    // up by the runs it spans; any other is looked up at every byte, by its
    // length.
    for (const std::string& entry : filter.blocked_words) {
        std::string word = common::trim(matching_text(entry));
        if (word.empty()) {
            continue;
        }
        const bool by_runs = is_spaced_word_character(code_point_at(word, 0)) &&
                             is_spaced_word_character(code_point_before(word, word.size()));
        BlockedWords& kind = by_runs ? _words_by_runs : _words_anywhere;
        const std::size_t span = by_runs ? word_runs(word).size() : word.size();
        if (std::find(kind.spans.begin(), kind.spans.end(), span) == kind.spans.end()) {
            kind.spans.push_back(span);
        }
        if (!by_runs) {
            _first_bytes.set(static_cast<unsigned char>(word.front()));
        }
        kind.words.insert(std::move(word));
    }
    std::sort(_words_anywhere.spans.begin(), _words_anywhere.spans.end());
}

bool ReadFilterCompiled::_holds_blocked_word(std::string_view text) const {
    if (!_words_by_runs.words.empty()) {
        const auto runs = word_runs(text);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (const std::size_t count : _words_by_runs.spans) {
                if (i + count <= runs.size() &&
                    _words_by_runs.words.contains(
                        text.substr(runs[i].first, runs[i + count - 1].second - runs[i].first))) {
                    return true;  // the runs' edges make it a whole word
                }
            }
        }
    }
    if (!_words_anywhere.words.empty()) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (!_first_bytes.test(static_cast<unsigned char>(text[at]))) {
                continue;
            }
            for (const std::size_t length : _words_anywhere.spans) {
                if (length > text.size() - at) {
                    break;
                }
                const std::string_view candidate = text.substr(at, length);
                if (_words_anywhere.words.contains(candidate) &&
                    stands_alone(text, at, candidate)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool ReadFilterCompiled::is_read(const chat_client::ChatMessage& message) const {
    const ReadFilter& f = _kinds_and_roles;
    // An event has no author: no role or ignored name can match it.
    const bool event = chat_client::is_event_kind(message.kind);
    const bool kind_read = event                              ? f.events
                           : is_paid_kind(message.kind)       ? f.paid
                           : is_membership_kind(message.kind) ? f.memberships
                                                              : f.messages;
    if (!kind_read || (!event && !role_is_read(message.author_roles, f))) {
        return false;
    }
    if (_ignored_channel_ids.contains(message.author_channel_id)) {
        return false;
    }
    if (!_ignored_names.empty() && _ignored_names.contains(folded_name(message.author))) {
        return false;
    }
    if ((!_words_by_runs.words.empty() || !_words_anywhere.words.empty()) &&
        !message.text.empty() && _holds_blocked_word(matching_text(message.text))) {
        return false;
    }
    return true;
}

bool is_read(const chat_client::ChatMessage& message, const ReadFilter& filter) {
    return ReadFilterCompiled(filter).is_read(message);
}

bool kept_when_behind(const chat_client::ChatMessage& message, const CatchUp& catch_up) {
    return (catch_up.keep_paid && is_paid_kind(message.kind)) ||
           (catch_up.keep_memberships && is_membership_kind(message.kind));
}

}  // namespace orlune::reading
