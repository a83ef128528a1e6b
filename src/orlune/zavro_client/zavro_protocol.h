// SPDX-License-Identifier: MIT
#pragma once

// What crosses the wire between Orlune and the ZAVRO aggregor: the check of
// the service URI, the two messages the client sends, and the reading of the
// text messages and binary audio frames the service sends. Everything here is
// pure and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/common/json.h"

namespace orlune::zavro_client {

// The protocol revision; every client message carries it under "user".
inline constexpr int USER_REVISION = 4;

// The error message for an unusable service URI, or none when it is acceptable.
// The URI is trimmed first; only the scheme (ws or wss, any case), a
// non-empty authority and square brackets that make one IP literal are checked.
std::optional<std::string> validate_zavro_uri(std::string_view uri);

// The voice names of a "voices" value: strings, objects' "name" members and
// other elements as text, trimmed, empty ones dropped, order and duplicates kept.
// Anything but an array gives the empty list.
std::vector<std::string> _normalize_voices(const common::JsonValue& value);

// The request token of an echoed id: the text after the first underscore up to
// the next one or the end; empty when the id holds no underscore.
std::string request_token(std::string_view echoed_id);

// The request token of a text message, from "request_id" or else "id" (the
// first that is present and truthy), or none when neither is.
std::optional<std::string> _extract_request_id(const common::JsonObject& message);

// The request text "{voice}: {text}" of the trimmed voice and text, or none
// when either is empty after trimming.
std::optional<std::string> make_request_text(std::string_view voice, std::string_view text);

// The hello message: {"user": 4}.
std::string build_hello_message();

// The speech request {"user": 4, "request": ..., "id": ...} in the exact
// one-line, ASCII-only layout of client messages.
std::string build_speech_request(std::string_view request_text, std::string_view request_id);

// A status report for the user; level is "status", "warning" or "error" and
// the message is never empty.
struct StatusReport {
    std::string level;
    std::string message;
    bool operator==(const StatusReport&) const = default;
};

// What one text message asks the client to do. All members empty: ignore it.
struct TextMessageOutcome {
    // A protocol failure that ends the connection, with its description.
    std::optional<std::string> failure;
    // A new voice list (when set, nothing else is set).
    std::optional<std::vector<std::string>> voices;
    // Finish the active request when it has this token.
    std::optional<std::string> finish_token;
    // The one status report the message carries.
    std::optional<StatusReport> status;
};

// Reads one text message from the service.
TextMessageOutcome read_text_message(std::string_view text);

// What one binary audio frame carries.
struct AudioFrameOutcome {
    // A protocol failure that ends the connection, with its description.
    std::optional<std::string> failure;
    // The frame is too short to read and is ignored.
    bool ignored = false;
    // The request token of the echoed id; the clip belongs to the active
    // request only when the tokens are equal.
    std::string token;
    // The clip's file type as received ("wav" when none is given).
    std::string file_type;
    std::string clip;
};

// Reads one binary audio frame from the service.
AudioFrameOutcome read_audio_frame(std::string_view frame);

// The bytes as UTF-8 text with every byte that is not part of a well-formed
// sequence dropped.
std::string decode_utf8_dropping_invalid(std::string_view bytes);

}  // namespace orlune::zavro_client
