#include "orlune/reading/reading_settings_file.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "orlune/common/json.h"
#include "orlune/common/json_text.h"
#include "orlune/common/text.h"
#include "orlune/speech/speech_settings.h"

namespace orlune::reading {

namespace {

using common::JsonObject;
using common::JsonValue;

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// Texts longer than this are no key chord or voice name a user typed.
constexpr std::size_t MAX_NAME_BYTES = 256;

std::string_view command_key(ReadingCommand command) noexcept {
    switch (command) {
        case ReadingCommand::pause_resume:
            return "pause_resume";
        case ReadingCommand::skip:
            return "skip";
        case ReadingCommand::repeat:
            return "repeat";
        case ReadingCommand::read_newest:
            return "read_newest";
        case ReadingCommand::say_waiting:
            return "say_waiting";
        case ReadingCommand::start_stop:
            return "start_stop";
    }
    return "";
}

// The enumerations by the names the file uses, in the enumerators' order.
constexpr std::string_view RESUME_NAMES[] = {"where_paused", "newest_line"};
constexpr std::string_view LINK_NAMES[] = {"as_written", "word_link", "site_name"};
constexpr std::string_view NAME_NAMES[] = {"name_and_message", "message_only", "name_when_changed"};

// Writes one nested object per group, one member per line.
class Writer {
public:
    Writer() { _out.append("{").append(LINE_END); }

    void open(std::string_view key) {
        key_line(key);
        _out.append("{").append(LINE_END);
        _depth += 1;
        _first.push_back(true);
    }
    void close() {
        _depth -= 1;
        _first.pop_back();
        _out.append(LINE_END);
        indent();
        _out.append("}");
    }
    void text(std::string_view key, std::string_view value) {
        key_line(key);
        common::append_json_string(_out, value);
    }
    void boolean(std::string_view key, bool value) {
        key_line(key);
        _out.append(value ? "true" : "false");
    }
    void number(std::string_view key, long long value) {
        key_line(key);
        _out.append(std::to_string(value));
    }
    void optional_number(std::string_view key, const std::optional<int>& value) {
        if (value) {
            number(key, *value);
        } else {
            key_line(key);
            _out.append("null");
        }
    }
    void texts(std::string_view key, const std::vector<std::string>& values) {
        key_line(key);
        _out.append("[");
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                _out.append(", ");
            }
            common::append_json_string(_out, values[i]);
        }
        _out.append("]");
    }
    std::string finish() {
        _out.append(LINE_END).append("}").append(LINE_END);
        return std::move(_out);
    }

private:
    void indent() { _out.append(2 * _depth, ' '); }
    void key_line(std::string_view key) {
        if (!_first.back()) {
            _out.append(",").append(LINE_END);
        }
        _first.back() = false;
        indent();
        common::append_json_string(_out, key);
        _out.append(": ");
    }

    std::string _out;
    std::size_t _depth = 1;
    std::vector<bool> _first{true};
};

// --- Reading, field by field -----------------------------------------------

const JsonObject* object_member(const JsonObject& object, std::string_view key) {
    const JsonValue* value = common::find_member(object, key);
    return value != nullptr && value->kind() == JsonValue::Kind::object ? &value->members()
                                                                        : nullptr;
}

void read_bool(const JsonObject& object, std::string_view key, bool& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value != nullptr && value->kind() == JsonValue::Kind::boolean) {
        out = value->boolean();
    }
}

// A number truncated toward zero and clamped; nothing for any other value.
std::optional<int> clamped_number(const JsonValue* value, int minimum, int maximum) {
    if (value == nullptr || value->kind() != JsonValue::Kind::number ||
        std::isnan(value->number())) {
        return std::nullopt;
    }
    const double number = std::trunc(value->number());  // infinite when too large
    return static_cast<int>(
        std::clamp(number, static_cast<double>(minimum), static_cast<double>(maximum)));
}

void read_int(const JsonObject& object, std::string_view key, int minimum, int maximum, int& out) {
    if (const auto number = clamped_number(common::find_member(object, key), minimum, maximum)) {
        out = *number;
    }
}

// null (or missing) is the server's default; a number is clamped.
void read_optional_int(const JsonObject& object, std::string_view key, std::optional<int>& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value == nullptr || value->kind() == JsonValue::Kind::null) {
        out.reset();
    } else if (const auto number = clamped_number(value, MIN_VOICE_VALUE, MAX_VOICE_VALUE)) {
        out = number;
    }
}

void read_text(const JsonObject& object, std::string_view key, std::string& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value != nullptr && value->kind() == JsonValue::Kind::string &&
        value->text().size() <= MAX_NAME_BYTES) {
        out = common::trim(value->text());
    }
}

void read_texts(const JsonObject& object, std::string_view key, std::vector<std::string>& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value == nullptr || value->kind() != JsonValue::Kind::array) {
        return;
    }
    out.clear();
    for (const JsonValue& item : value->items()) {
        if (item.kind() == JsonValue::Kind::string) {
            if (std::string text = common::trim(item.text()); !text.empty()) {
                out.push_back(std::move(text));
            }
        }
    }
}

template <typename Enum, std::size_t N>
void read_enum(const JsonObject& object, std::string_view key, const std::string_view (&names)[N],
               Enum& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value == nullptr || value->kind() != JsonValue::Kind::string) {
        return;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (value->text() == names[i]) {
            out = static_cast<Enum>(i);
        }
    }
}

template <typename Enum, std::size_t N>
std::string_view enum_name(const std::string_view (&names)[N], Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : names[0];
}

std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix = ".tmp-";
    for (int i = 0; i < 4; ++i) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32; shift += 4) {
            suffix.push_back(HEX[(bits >> shift) & 0xF]);
        }
    }
    std::filesystem::path temporary = path;
    temporary += suffix;
    return temporary;
}

}  // namespace

std::filesystem::path reading_settings_path() {
    return speech::_settings_path().parent_path() / "reading.json";
}

std::string format_reading_settings(const ReadingSettings& settings) {
    Writer w;
    w.text("resume_from", enum_name(RESUME_NAMES, settings.resume_from));

    const CatchUp& catch_up = settings.catch_up;
    w.open("catch_up");
    w.boolean("enabled", catch_up.enabled);
    w.number("behind_seconds", catch_up.behind_seconds);
    w.boolean("keep_paid", catch_up.keep_paid);
    w.boolean("keep_memberships", catch_up.keep_memberships);
    w.close();

    const CleanSpeech& clean = settings.clean_speech;
    w.open("clean_speech");
    w.text("links", enum_name(LINK_NAMES, clean.links));
    w.boolean("collapse_repeats", clean.collapse_repeats);
    w.boolean("custom_emoji_names", clean.custom_emoji_names);
    w.number("max_characters", static_cast<long long>(clean.max_characters));
    w.text("names", enum_name(NAME_NAMES, clean.names));
    w.close();

    const ReadFilter& filter = settings.filter;
    w.open("filter");
    w.boolean("messages", filter.messages);
    w.boolean("paid", filter.paid);
    w.boolean("memberships", filter.memberships);
    w.boolean("owner", filter.owner);
    w.boolean("moderators", filter.moderators);
    w.boolean("members", filter.members);
    w.boolean("verified", filter.verified);
    w.boolean("everyone_else", filter.everyone_else);
    w.texts("ignored_authors", filter.ignored_authors);
    w.texts("blocked_words", filter.blocked_words);
    w.close();

    w.open("global_keys");
    w.boolean("enabled", settings.global_keys.enabled);
    for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
        w.text(command_key(ALL_READING_COMMANDS[i]), settings.global_keys.chords[i]);
    }
    w.close();

    const speech::LocalVoice& voice = settings.local_voice;
    w.open("local_voice");
    w.text("output_module", voice.output_module);
    w.text("voice", voice.voice);
    w.optional_number("rate", voice.rate);
    w.optional_number("pitch", voice.pitch);
    w.optional_number("volume", voice.volume);
    w.close();
    return w.finish();
}

ReadingSettings parse_reading_settings(std::string_view text) {
    const std::optional<JsonObject> root = common::parse_json_object(text);
    if (!root) {
        throw std::invalid_argument("the reading settings are not a JSON object");
    }
    ReadingSettings settings;
    read_enum(*root, "resume_from", RESUME_NAMES, settings.resume_from);

    if (const JsonObject* o = object_member(*root, "catch_up")) {
        CatchUp& c = settings.catch_up;
        read_bool(*o, "enabled", c.enabled);
        read_int(*o, "behind_seconds", MIN_BEHIND_SECONDS, MAX_BEHIND_SECONDS, c.behind_seconds);
        read_bool(*o, "keep_paid", c.keep_paid);
        read_bool(*o, "keep_memberships", c.keep_memberships);
    }
    if (const JsonObject* o = object_member(*root, "clean_speech")) {
        CleanSpeech& c = settings.clean_speech;
        read_enum(*o, "links", LINK_NAMES, c.links);
        read_bool(*o, "collapse_repeats", c.collapse_repeats);
        read_bool(*o, "custom_emoji_names", c.custom_emoji_names);
        // 0 is no limit; anything between that and the shortest useful limit
        // is the shortest, as the user asked for short lines.
        const JsonValue* max = common::find_member(*o, "max_characters");
        if (const auto number = clamped_number(max, 0, MAX_SPOKEN_CHARACTERS)) {
            c.max_characters = static_cast<std::size_t>(
                *number == 0 ? 0 : std::max(*number, MIN_SPOKEN_CHARACTERS));
        }
        read_enum(*o, "names", NAME_NAMES, c.names);
    }
    if (const JsonObject* o = object_member(*root, "filter")) {
        ReadFilter& f = settings.filter;
        read_bool(*o, "messages", f.messages);
        read_bool(*o, "paid", f.paid);
        read_bool(*o, "memberships", f.memberships);
        read_bool(*o, "owner", f.owner);
        read_bool(*o, "moderators", f.moderators);
        read_bool(*o, "members", f.members);
        read_bool(*o, "verified", f.verified);
        read_bool(*o, "everyone_else", f.everyone_else);
        read_texts(*o, "ignored_authors", f.ignored_authors);
        read_texts(*o, "blocked_words", f.blocked_words);
    }
    if (const JsonObject* o = object_member(*root, "global_keys")) {
        read_bool(*o, "enabled", settings.global_keys.enabled);
        for (std::size_t i = 0; i < ALL_READING_COMMANDS.size(); ++i) {
            read_text(*o, command_key(ALL_READING_COMMANDS[i]), settings.global_keys.chords[i]);
        }
    }
    if (const JsonObject* o = object_member(*root, "local_voice")) {
        speech::LocalVoice& v = settings.local_voice;
        read_text(*o, "output_module", v.output_module);
        read_text(*o, "voice", v.voice);
        read_optional_int(*o, "rate", v.rate);
        read_optional_int(*o, "pitch", v.pitch);
        read_optional_int(*o, "volume", v.volume);
    }
    return settings;
}

ReadingSettingsLoad load_reading_settings(speech::SettingsFiles& files,
                                          const std::filesystem::path& path) {
    ReadingSettingsLoad load;
    std::optional<std::string> bytes;
    try {
        bytes = files.read_file(path);
    } catch (const std::exception& failure) {
        // The problem text of the file interface names the path already.
        load.problem =
            std::string("Reading settings not loaded, the defaults apply: ") + failure.what();
        return load;
    } catch (...) {
        load.problem =
            "Reading settings not loaded, the defaults apply: cannot read " + path.string();
        return load;
    }
    if (!bytes) {
        return load;
    }
    try {
        load.settings = parse_reading_settings(*bytes);
    } catch (...) {
        load.settings = ReadingSettings{};
        load.problem =
            "Reading settings not loaded, the defaults apply: " + path.string() + " is damaged";
    }
    return load;
}

void save_reading_settings(speech::SettingsFiles& files, const std::filesystem::path& path,
                           const ReadingSettings& settings) {
    const std::filesystem::path temporary = temporary_path_beside(path);
    try {
        files.create_folders(path.parent_path());
        files.write_new_file(temporary, format_reading_settings(settings));
        files.rename_file(temporary, path);
    } catch (const std::exception& failure) {
        files.remove_file(temporary);
        throw std::runtime_error("cannot save the reading settings to " + path.string() + ": " +
                                 failure.what());
    } catch (...) {
        files.remove_file(temporary);
        throw std::runtime_error("cannot save the reading settings to " + path.string());
    }
}

}  // namespace orlune::reading
