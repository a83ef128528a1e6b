// SPDX-License-Identifier: MIT
#pragma once

// The one splitter of URIs with an authority (scheme "://" authority, then
// path, query and fragment), after the generic syntax of RFC 3986. The remote
// service URI is checked, shown without its password, stored without it and
// opened with its user information as credentials; every one of those steps
// splits it here, so the password is always found by the same rule.

#include <optional>
#include <string>
#include <string_view>

namespace orlune::common {

// How the host of an authority is written. Only `name` and `ip_literal` are
// well formed (the URI check refuses the rest); the malformed forms are kept
// apart because the WebSocket client names two of them in its errors.
enum class HostForm {
    name,                   // no square bracket: a registered name or an IPv4 address
    ip_literal,             // "[" address "]", then nothing or ":" and the port
    unclosed_ip_literal,    // "[" without a "]": the host is all after the "["
    text_after_ip_literal,  // "]" followed by text that does not start with ":"
    stray_bracket,          // any other square bracket, in the host or the port
};

// The parts of a URI, as views into the text that was split (which must
// outlive them). Any thread.
struct UriParts {
    // Before the first colon: a letter, then letters, digits, "+", "-", ".".
    // As written; compare it without regard to case.
    std::string_view scheme;
    // True when "//" directly follows the scheme's colon; every part below
    // but `rest` is empty without it.
    bool has_authority = false;
    // From after the "//" to the first "/", "?" or "#" (or the end).
    std::string_view authority;
    // True when the authority holds an at sign; the user information is what
    // stands before the last one (a raw "@" in a password then still belongs
    // to the password).
    bool has_user_info = false;
    // The user information up to its first colon, as written (percent-escapes
    // kept).
    std::string_view user;
    // After that first colon, as written; none when the user information has
    // no colon.
    std::optional<std::string_view> password;
    // The authority after the user information and its at sign.
    std::string_view host_and_port;
    // The host as written, without the square brackets of an IP literal.
    std::string_view host;
    HostForm host_form = HostForm::name;
    // After the colon that ends the host (the last colon of a name, the one
    // right after an IP literal's "]"); none without it; may be empty.
    std::optional<std::string_view> port;
    // Everything after the authority (after the scheme's colon when there is
    // none): path, query and fragment.
    std::string_view rest;
};

// The parts of `uri` (not trimmed), or none when it does not start with a
// scheme and a colon.
std::optional<UriParts> split_uri(std::string_view uri);

// The URI made again from its parts: scheme, ":", then "//", the user
// information ("user" and, when `password` is set, ":" and the password) with
// its at sign and `host_and_port` when it has an authority, then `rest`.
// Joining unchanged parts gives the text that was split.
std::string join_uri(const UriParts& parts);

// The URI without the password of its user information and the colon before
// it ("ws://anna:pw@host/" gives "ws://anna@host/"); any other text unchanged.
std::string uri_without_password(std::string_view uri);

// True when the URI has user information without a colon, so that a password
// can be put into it.
bool uri_takes_password(std::string_view uri);

// The URI with ":" and `password` put after the user name when it takes a
// password; any other text unchanged.
std::string uri_with_password(std::string_view uri, std::string_view password);

// Whether `host` (as a URI writes it, in lower case) names this machine's
// loopback: "localhost", "::1" (with or without its brackets) or an address
// of 127.0.0.0/8 in dotted-quad form. Test peers are let through plain
// connections only there.
bool is_loopback_host(std::string_view host);

}  // namespace orlune::common
