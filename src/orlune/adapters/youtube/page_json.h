// SPDX-License-Identifier: MIT
#pragma once

// The JSON blobs embedded in YouTube's pages, read on demand by JSON pointer;
// shared by the readers of the watch page and of a channel's live page.
// Internal to the YouTube adapter.

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "orlune/adapters/youtube/reader_error.h"

namespace orlune::adapters::youtube {

namespace od = simdjson::ondemand;

[[noreturn]] inline void fail_shape(std::string_view what) {
    throw ReaderError("Unexpected page from YouTube: " + std::string(what));
}

// One embedded JSON blob, parsed on demand and looked up by JSON pointer.
class Blob {
public:
    Blob(std::string_view json, std::string_view name) : _text(json), _name(name) {
        _doc = _parser.iterate(_text).value();
    }

    // The value at `pointer`, or nothing when a field or index on the way is
    // missing. Any other failure is a malformed page.
    std::optional<od::value> find(std::string_view pointer) {
        auto result = _doc.at_pointer(pointer);
        const auto error = result.error();
        if (error == simdjson::NO_SUCH_FIELD || error == simdjson::INDEX_OUT_OF_BOUNDS) {
            return std::nullopt;
        }
        if (error != simdjson::SUCCESS) {
            fail_shape(_name + " cannot be read (" + simdjson::error_message(error) + ")");
        }
        return result.value_unsafe();
    }

    bool has(std::string_view pointer) { return find(pointer).has_value(); }

    std::optional<std::string> string_at(std::string_view pointer) {
        auto value = find(pointer);
        if (!value) {
            return std::nullopt;
        }
        std::string_view text;
        if (value->get_string().get(text) != simdjson::SUCCESS) {
            fail_shape(_name + " has a value of the wrong type at " + std::string(pointer));
        }
        return std::string(text);
    }

    bool true_at(std::string_view pointer) {
        auto value = find(pointer);
        bool flag = false;
        return value && value->get_bool().get(flag) == simdjson::SUCCESS && flag;
    }

private:
    simdjson::padded_string _text;
    std::string _name;
    od::parser _parser;
    od::document _doc;
};

}  // namespace orlune::adapters::youtube
