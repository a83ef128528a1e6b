// SPDX-License-Identifier: MIT
#include "orlune/chat_client/chat_message.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "orlune/chat_client/chat_message_internal.h"
#include "orlune/common/text.h"

namespace orlune::chat_client {

namespace {

// Shown when an item has no elapsed time, no usable send time and no stream offset, so the
// brackets of the time prefix still hold something.
constexpr std::string_view NO_TIME = "--:--";

// What a line says for each kind: one switch, so that a new kind cannot be
// left out (the build warns about a missing case).
struct KindText {
    // An empty label means the body stands alone, with no "label: " in front.
    std::string_view label;
    // Not empty for any kind, so format_chat_body has words to show even for an item without
    // amount and text.
    std::string_view fallback;
};

constexpr KindText kind_text(ChatMessageKind kind) noexcept {
    switch (kind) {
        case ChatMessageKind::text_message:
            return {"", "text message"};
        case ChatMessageKind::paid_message:
            return {"Super Chat", "paid message"};
        case ChatMessageKind::paid_sticker:
            return {"Super Sticker", "paid sticker"};
        // Every membership event carries the label a new member's line has,
        // as the chat marks them all alike.
        case ChatMessageKind::membership_item:
            return {"Membership", "Joined the channel"};
        case ChatMessageKind::membership_milestone:
            return {"Membership", "membership milestone"};
        case ChatMessageKind::membership_gift:
            return {"Membership", "membership gift"};
        case ChatMessageKind::gift_redemption:
            return {"Membership", "Received a gift membership"};
        // The gift's own text says what was sent and for how many Jewels.
        case ChatMessageKind::jewels_gift:
            return {"", "Sent a gift"};
        case ChatMessageKind::donation:
            return {"Donation", "donation"};
        case ChatMessageKind::raid:
            return {"Raid", "viewers of another channel joined"};
        case ChatMessageKind::poll:
            return {"Poll", "a poll started"};
        case ChatMessageKind::poll_result:
            return {"Poll result", "a poll ended"};
        case ChatMessageKind::chat_mode:
            return {"Chat mode", "the chat mode changed"};
        case ChatMessageKind::pinned_message:
            return {"Pinned message", "a message was pinned"};
        case ChatMessageKind::cheer:
            return {"Cheer", "Cheered"};
        // Twitch's subscription events carry one label, as YouTube's
        // membership events do.
        case ChatMessageKind::subscription:
            return {"Subscription", "Subscribed"};
        case ChatMessageKind::subscription_renewal:
            return {"Subscription", "subscription renewal"};
        case ChatMessageKind::subscription_gift:
            return {"Subscription", "subscription gift"};
        case ChatMessageKind::announcement:
            return {"Announcement", "announcement"};
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; it reads as
    // an ordinary message. A default case in the switch would silence the warning about a missing
    // kind.
    return {"", "text message"};
}

// Expects seconds of zero or more; _timestamp_to_text clamps before calling. 59 gives "00:59" and
// 3723 gives "01:02:03". Hours are not wrapped into days, so 360000 gives "100:00:00".
std::string clock_text(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    char buffer[64];
    if (hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds % 60));
    }
    return buffer;
}

// The local broken-down time of `t`; false when the system cannot give it.
bool to_local_tm(std::time_t t, std::tm& out) noexcept {
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order and report success
    // differently: zero here, a non-null pointer from localtime_r.
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Writes exactly `width` digits from the right, padded with zeros and without a terminator: 7 in
// width 2 becomes "07". The value must not be negative, and digits beyond the width are dropped.
void put_digits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string format_chat_message(const ChatMessage& message, bool include_time) {
    using common::single_line_text;
    std::string line;
    if (include_time) {
        line = "[" + single_line_text(_extract_time_text(message), MAX_TIME_CHARACTERS) + "] ";
    }
    const std::string author = single_line_text(message.author, MAX_AUTHOR_CHARACTERS);
    // The name is left out only when it is empty and the kind is authorless; an authorless item
    // that does carry a name still shows it.
    if (!author.empty() || !is_authorless_kind(message.kind)) {
        line += author.empty() ? std::string_view("Unknown") : std::string_view(author);
        line += ": ";
    }
    return line + format_chat_body(message);
}

std::string format_chat_body(const ChatMessage& message) {
    using common::single_line_text;
    std::string body = single_line_text(message.amount, MAX_AMOUNT_CHARACTERS);
    const std::string text = single_line_text(message.text, MAX_CHAT_TEXT_CHARACTERS);
    // Compared after cleaning and shortening, so an item whose text only repeats its amount shows
    // "$5.00" once, not "$5.00 | $5.00".
    if (!text.empty() && text != body) {
        if (!body.empty()) {
            body += " | ";
        }
        body += text;
    }
    const KindText kind = kind_text(message.kind);
    if (body.empty()) {
        body = kind.fallback;
    }
    if (kind.label.empty()) {
        return body;
    }
    std::string labelled(kind.label);
    return labelled.append(": ").append(body);
}

std::string _extract_time_text(const ChatMessage& message) {
    // Trimmed before the test, so an elapsed time of white space only counts as absent.
    std::string elapsed = common::trim(message.elapsed_time);
    if (!elapsed.empty()) {
        return elapsed;
    }
    if (message.sent_at) {
        const std::string datetime = format_local_datetime(*message.sent_at);
        // Empty when the time could not be converted; the stream offset then gets its turn.
        if (!datetime.empty()) {
            // Keeps what follows the last space: "2024-05-01 18:30:05" gives "18:30:05".
            return datetime.substr(datetime.rfind(' ') + 1);
        }
    }
    if (message.stream_offset) {
        return _timestamp_to_text(*message.stream_offset);
    }
    return std::string(NO_TIME);
}

std::string _timestamp_to_text(std::chrono::microseconds timestamp) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(timestamp).count();
    return clock_text(seconds < 0 ? 0 : seconds);
}

std::string format_local_datetime(ChatTimePoint time) {
    const std::int64_t seconds =
        std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    // Local time changes its offset only at quarter hours, so one conversion
    // per quarter hour serves every item in it; chat items come in bursts.
    constexpr std::int64_t QUARTER = 900;
    std::int64_t block = seconds / QUARTER;
    // Division rounds toward zero, so times before 1970 need one block less: -1 / 900 is 0, but
    // second -1 lies in block -1, which starts at -900.
    if (seconds % QUARTER < 0) {
        --block;
    }
    // The cache is kept per thread, so it needs no lock. `cached` holds the local time at the
    // start of block `cached_block`, and `cached_valid` tells a real block 0 from the initial
    // zero.
    thread_local std::int64_t cached_block = 0;
    thread_local std::tm cached{};
    thread_local bool cached_valid = false;
    if (!cached_valid || cached_block != block || cached.tm_sec != 0 || cached.tm_min % 15 != 0) {
        const auto t = static_cast<std::time_t>(block * QUARTER);
        // tm_year counts from 1900. The bounds keep the year within the four digits written below.
        // `cached` may already be overwritten here, so it must be marked invalid before returning.
        if (!to_local_tm(t, cached) || cached.tm_year + 1900 < 0 || cached.tm_year + 1900 > 9999) {
            cached_valid = false;
            return std::string();
        }
        cached_block = block;
        cached_valid = true;
        if (cached.tm_sec != 0 || cached.tm_min % 15 != 0) {
            // An offset that is no whole quarter hour (old local mean times).
            const auto exact = static_cast<std::time_t>(seconds);
            if (!to_local_tm(exact, cached)) {
                cached_valid = false;
                return std::string();
            }
            // `cached` now holds this exact second rather than the start of a block, so the next
            // call must convert afresh. Together with `block = seconds` this tells the step below
            // that nothing is left to add.
            cached_valid = false;
            block = seconds;
        }
    }
    // Seconds past the start of the block, 0 to 899: second 4530 is in block 5, which starts at
    // 4500, so 30 remain. Equality alone would not mark the exact case: for second -1 the block is
    // also -1, yet the rest is 899.
    const int rest =
        block == seconds && !cached_valid ? 0 : static_cast<int>(seconds - block * QUARTER);
    const int minute = cached.tm_min + rest / 60;  // a quarter never crosses an hour
    const int second = cached.tm_sec + rest % 60;
    // Filled with spaces so that position 10, which nothing below writes, separates date and time;
    // _extract_time_text splits there.
    std::string text(19, ' ');
    put_digits(&text[0], cached.tm_year + 1900, 4);
    text[4] = '-';
    put_digits(&text[5], cached.tm_mon + 1, 2);
    text[7] = '-';
    put_digits(&text[8], cached.tm_mday, 2);
    put_digits(&text[11], cached.tm_hour, 2);
    text[13] = ':';
    put_digits(&text[14], minute, 2);
    text[16] = ':';
    put_digits(&text[17], second, 2);
    return text;
}

}  // namespace orlune::chat_client
