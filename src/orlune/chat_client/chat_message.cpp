#include "orlune/chat_client/chat_message.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "orlune/common/text.h"

namespace orlune::chat_client {

namespace {

constexpr std::string_view NO_TIME = "--:--";

// The shortest text that reads back as the same double, written with a
// decimal point (5.0) between 1e-4 and 1e16 and as d.ddde+XX outside.
std::string double_to_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);  // "-1.2345e+03"
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(scientific.substr(e + 1));
    const bool negative = mantissa.starts_with('-');
    if (negative) {
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits + std::string(whole - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, whole) + "." + digits.substr(whole);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        char exponent_text[16];
        std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        out += exponent_text;
    }
    return out;
}

std::string scalar_to_text(const ChatScalar& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return double_to_text(*number);
    }
    return {};
}

const ChatValue* find_present(const ChatMessage& message, std::string_view key) {
    const auto found = message.find(key);
    if (found == message.end() || !is_present(found->second)) {
        return nullptr;
    }
    return &found->second;
}

// The text of the first present key of the chain, or nothing.
std::optional<std::string> first_present_text(const ChatMessage& message,
                                              std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const ChatValue* value = find_present(message, key)) {
            return value_to_text(*value);
        }
    }
    return std::nullopt;
}

std::string author_of(const ChatMessage& message) {
    if (const ChatValue* author = find_present(message, "author")) {
        if (const auto* mapping = std::get_if<ChatMapping>(author)) {
            const auto name = mapping->find("name");
            if (name != mapping->end() && is_present(name->second)) {
                return scalar_to_text(name->second);
            }
        }
    }
    return first_present_text(message, {"author_name"}).value_or("Unknown");
}

std::string time_of(const ChatMessage& message) {
    if (auto text = first_present_text(message, {"time_text", "elapsed_time", "datetime"})) {
        return *text;
    }
    const auto found = message.find("timestamp");
    if (found != message.end()) {
        if (const auto* number = std::get_if<std::int64_t>(&found->second)) {
            return _timestamp_to_text(*number);
        }
        if (const auto* number = std::get_if<double>(&found->second)) {
            return _timestamp_to_text(*number);
        }
    }
    return std::string(NO_TIME);
}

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

std::string trimmed_text(const std::optional<std::string>& value) {
    return value ? common::trim(*value) : std::string();
}

}  // namespace

bool is_present(const ChatScalar& value) noexcept {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return !text->empty();
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number != 0.0;  // NaN counts as present, as it is not zero
    }
    return false;
}

bool is_present(const ChatValue& value) noexcept {
    if (const auto* mapping = std::get_if<ChatMapping>(&value)) {
        return !mapping->empty();
    }
    return std::visit(
        [](const auto& alternative) -> bool {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, ChatMapping>) {
                return false;
            } else {
                return is_present(ChatScalar(alternative));
            }
        },
        value);
}

std::string value_to_text(const ChatScalar& value) {
    return scalar_to_text(value);
}

std::string value_to_text(const ChatValue& value) {
    if (const auto* mapping = std::get_if<ChatMapping>(&value)) {
        std::string out = "{";
        for (const auto& [key, item] : *mapping) {
            if (out.size() > 1) {
                out += ", ";
            }
            out += key + ": " + scalar_to_text(item);
        }
        return out + "}";
    }
    return std::visit(
        [](const auto& alternative) -> std::string {
            using T = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<T, ChatMapping>) {
                return {};
            } else {
                return scalar_to_text(ChatScalar(alternative));
            }
        },
        value);
}

std::string format_chat_message(const ChatMessage& message, bool include_time) {
    const std::string author = author_of(message);
    const std::string message_type =
        first_present_text(message, {"message_type", "type"}).value_or("text_message");

    std::vector<std::string> parts;
    const std::optional<std::string> amount =
        first_present_text(message, {"purchase_amount", "money"});
    if (amount) {
        parts.push_back(*amount);
    }
    const std::optional<std::string> text =
        first_present_text(message, {"message", "header_message"});
    if (text && !(amount && *text == *amount)) {
        parts.push_back(*text);
    }
    if (parts.empty()) {
        const auto fallback = MESSAGE_FALLBACKS.find(message_type);
        if (fallback != MESSAGE_FALLBACKS.end()) {
            parts.push_back(fallback->second);
        } else {
            std::string spaced = message_type;
            std::replace(spaced.begin(), spaced.end(), '_', ' ');
            parts.push_back(spaced);
        }
    }

    std::string body;
    for (const std::string& part : parts) {
        if (!body.empty()) {
            body += " | ";
        }
        body += part;
    }
    const auto label = MESSAGE_LABELS.find(message_type);
    if (label != MESSAGE_LABELS.end()) {
        body = label->second + ": " + body;
    }

    std::string line;
    if (include_time) {
        line = "[" + time_of(message) + "] ";
    }
    return line + author + ": " + body;
}

std::string _timestamp_to_text(std::int64_t timestamp) {
    return clock_text(timestamp < 0 ? 0 : timestamp / 1'000'000);
}

std::string _timestamp_to_text(double timestamp) {
    if (!std::isfinite(timestamp)) {
        return std::string(NO_TIME);
    }
    const double seconds = std::floor(timestamp / 1'000'000.0);
    if (seconds >= 9.2e18) {
        return std::string(NO_TIME);
    }
    return clock_text(seconds < 0 ? 0 : static_cast<std::int64_t>(seconds));
}

std::string _normalize_message_type(const std::optional<std::string>& raw_type) {
    const std::string type = raw_type && !raw_type->empty() ? *raw_type : "textMessage";
    const auto known = CHAT_ITEM_TYPE_MAP.find(type);
    if (known != CHAT_ITEM_TYPE_MAP.end()) {
        return known->second;
    }
    std::string out;
    out.reserve(type.size() + 4);
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) {
                out += '_';
            }
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == '-') {
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

std::string _extract_time_text(const ChatItem& item) {
    const std::string elapsed = trimmed_text(item.elapsedTime);
    if (!elapsed.empty()) {
        return elapsed;
    }
    const std::string datetime = trimmed_text(item.datetime);
    if (datetime.empty()) {
        return std::string(NO_TIME);
    }
    const std::size_t space = datetime.rfind(' ');
    return space == std::string::npos ? datetime : datetime.substr(space + 1);
}

ChatMessage _message_from_chat_item(const ChatItem& item) {
    std::string name = "Unknown";
    if (item.author && item.author->name && !item.author->name->empty()) {
        name = *item.author->name;
    }
    return ChatMessage{
        {"author", ChatMapping{{"name", std::move(name)}}},
        {"message", item.message.value_or("")},
        {"message_type", _normalize_message_type(item.type)},
        {"purchase_amount", item.amountString.value_or("")},
        {"time_text", _extract_time_text(item)},
    };
}

}  // namespace orlune::chat_client
