// SPDX-License-Identifier: MIT
#include "orlune/common/uri.h"

#include <algorithm>
#include <string>

namespace orlune::common {

namespace {

// Compares character ranges directly, so the answer does not depend on the locale as that of
// std::isalpha does.
bool is_ascii_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The emptiness test comes first because front() on an empty view is undefined; text that starts
// with a colon therefore has no scheme.
bool is_scheme(std::string_view text) noexcept {
    if (text.empty() || !is_ascii_letter(text.front())) {
        return false;
    }
    for (const char c : text) {
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool has_bracket(std::string_view text) noexcept {
    return text.find_first_of("[]") != std::string_view::npos;
}

// Fills the host, its form and the port from `parts.host_and_port`.
void split_host_and_port(UriParts& parts) {
    const std::string_view text = parts.host_and_port;
    if (!text.starts_with('[')) {
        // The last colon is taken, so "a:b:80" gives host "a:b" and port "80". Without a colon,
        // substr(0, npos) takes the whole text and the port stays unset, while "host:" gives an
        // empty port that is set.
        const std::size_t colon = text.rfind(':');
        parts.host = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            parts.port = text.substr(colon + 1);
        }
        parts.host_form = has_bracket(text) ? HostForm::stray_bracket : HostForm::name;
        return;
    }
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
        parts.host = text.substr(1);
        parts.host_form = HostForm::unclosed_ip_literal;
        return;
    }
    parts.host = text.substr(1, close - 1);
    const std::string_view after = text.substr(close + 1);
    // "[::1]x" ends here with host "::1" and no port; the host form tells the caller why.
    if (!after.empty() && !after.starts_with(':')) {
        parts.host_form = HostForm::text_after_ip_literal;
        return;
    }
    if (!after.empty()) {
        parts.port = after.substr(1);
    }
    // The first "]" closed the literal, so a bracket still found is a stray one: "[[::1]" leaves
    // "[::1" as the host, and "[::1]:8]" leaves "8]" as the port.
    parts.host_form = has_bracket(parts.host) || has_bracket(after) ? HostForm::stray_bracket
                                                                    : HostForm::ip_literal;
}

}  // namespace

std::optional<UriParts> split_uri(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || !is_scheme(uri.substr(0, colon))) {
        return std::nullopt;
    }
    UriParts parts;
    parts.scheme = uri.substr(0, colon);
    if (uri.substr(colon + 1, 2) != "//") {
        parts.rest = uri.substr(colon + 1);
        return parts;
    }
    parts.has_authority = true;
    const std::size_t begin = colon + 3;
    const std::size_t end = std::min(uri.find_first_of("/?#", begin), uri.size());
    parts.authority = uri.substr(begin, end - begin);
    parts.rest = uri.substr(end);

    // RFC 3986 allows no "@" in user information; taking the last one keeps a
    // password with a raw "@" whole instead of moving half of it into the host.
    const std::size_t at = parts.authority.rfind('@');
    parts.host_and_port = parts.authority;
    if (at != std::string_view::npos) {
        parts.has_user_info = true;
        const std::string_view user_info = parts.authority.substr(0, at);
        // The first colon divides, so "anna:a:b" gives user "anna" and password "a:b".
        const std::size_t password_colon = user_info.find(':');
        parts.user = user_info.substr(0, password_colon);
        if (password_colon != std::string_view::npos) {
            parts.password = user_info.substr(password_colon + 1);
        }
        parts.host_and_port = parts.authority.substr(at + 1);
    }
    split_host_and_port(parts);
    return parts;
}

// Reads `host_and_port`, not `authority`, `host` or `port`, so a change to one of those three does
// not show in the result.
std::string join_uri(const UriParts& parts) {
    std::string uri(parts.scheme);
    uri.push_back(':');
    if (parts.has_authority) {
        uri += "//";
        if (parts.has_user_info) {
            uri += parts.user;
            // Tests whether a password is set, not whether it has text: "anna:@host" keeps its
            // colon.
            if (parts.password) {
                uri.push_back(':');
                uri += *parts.password;
            }
            uri.push_back('@');
        }
        uri += parts.host_and_port;
    }
    uri += parts.rest;
    return uri;
}

std::string uri_without_password(std::string_view uri) {
    auto parts = split_uri(uri);
    if (!parts || !parts->password) {
        return std::string(uri);
    }
    // Resetting, rather than emptying, also drops the colon.
    parts->password.reset();
    return join_uri(*parts);
}

bool uri_takes_password(std::string_view uri) {
    const auto parts = split_uri(uri);
    return parts && parts->has_user_info && !parts->password;
}

std::string uri_with_password(std::string_view uri, std::string_view password) {
    auto parts = split_uri(uri);
    if (!parts || !parts->has_user_info || parts->password) {
        return std::string(uri);
    }
    // Stored as a view and joined without escaping: a "/", "?" or "#" in the password must come
    // percent-encoded, or the next split ends the authority there.
    parts->password = password;
    return join_uri(*parts);
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") {
        return true;
    }
    if (!host.starts_with("127.")) {
        return false;
    }
    int parts = 0;
    std::size_t start = 0;
    // With "<=", a trailing dot gives one more, empty part, so "127.0.0.1." is refused.
    while (start <= host.size()) {
        const auto dot = std::min(host.find('.', start), host.size());
        const auto part = host.substr(start, dot - start);
        // The length and digit tests run before std::stoi, which throws on text without a number
        // or out of range.
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace orlune::common
