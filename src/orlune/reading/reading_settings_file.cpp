// SPDX-License-Identifier: MIT
#include "orlune/reading/reading_settings_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "orlune/common/json.h"
#include "orlune/common/json_text.h"
#include "orlune/common/text.h"
#include "orlune/reading/global_key_listener.h"
#include "orlune/speech/speech_settings.h"

namespace orlune::reading {

namespace {

using common::JsonObject;
using common::JsonValue;

#ifdef _WIN32
// Line breaks follow the platform. JSON counts both forms as white space between tokens, so a file
// written on one system still parses on the other.
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// Texts longer than this are no key chord or voice name a user typed.
constexpr std::size_t MAX_NAME_BYTES = 256;

// The enumerations by the names the file uses, in the enumerators' order.
constexpr std::string_view RESUME_NAMES[] = {"where_paused", "newest_line"};
// The position of a name is its enumerator's value: read_enum casts the index it finds and
// enum_name indexes with the value. "site_name" at index 2 is LinkSpeech::site_name. No check ties
// the table to the enumeration, so a new enumerator needs its name at the same place here.
constexpr std::string_view LINK_NAMES[] = {"as_written", "word_link", "site_name"};
constexpr std::string_view NAME_NAMES[] = {"name_and_message", "message_only", "name_when_changed"};

// Writes one nested object per group, one member per line.
class Writer {
public:
    // Opens the top-level object, which finish() closes. That is why _depth starts at 1 and _first
    // starts with one entry.
    Writer() { _out.append("{").append(LINE_END); }

    // The key goes out before _depth grows, so it is indented as a member of the enclosing object.
    // The new entry in _first makes the group's first member go without a comma. Each open needs
    // its close before finish.
    void open(std::string_view key) {
        key_line(key);
        _out.append("{").append(LINE_END);
        _depth += 1;
        _first.push_back(true);
    }
    // _depth drops before indent() runs, so the closing brace lines up with the group's key. The
    // line break comes first because a member leaves its own line unfinished.
    void close() {
        _depth -= 1;
        _first.pop_back();
        _out.append(LINE_END);
        indent();
        _out.append("}");
    }
    void text(std::string_view key, std::string_view value) {
        key_line(key);
        common::append_json_string(_out, value, common::JsonCharacters::utf8);
    }
    void boolean(std::string_view key, bool value) {
        key_line(key);
        _out.append(value ? "true" : "false");
    }
    void number(std::string_view key, long long value) {
        key_line(key);
        _out.append(std::to_string(value));
    }
    // No value is written as null rather than left out, so the file shows that the field exists.
    // read_optional_int turns null back into no value.
    void optional_number(std::string_view key, const std::optional<int>& value) {
        if (value) {
            number(key, *value);
        } else {
            key_line(key);
            _out.append("null");
        }
    }
    // The whole list stands on one line. An empty one becomes "[]", which read_texts takes as a
    // list emptied on purpose, unlike a missing key.
    void texts(std::string_view key, const std::vector<std::string>& values) {
        key_line(key);
        _out.append("[");
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                _out.append(", ");
            }
            common::append_json_string(_out, values[i], common::JsonCharacters::utf8);
        }
        _out.append("]");
    }
    // Moves the text out, so the writer is spent after this call. It closes the top-level object
    // only; a group still open would leave the JSON unbalanced.
    std::string finish() {
        _out.append(LINE_END).append("}").append(LINE_END);
        return std::move(_out);
    }

private:
    // Two spaces a level: members of the top object are indented by 2, those of a group by 4.
    void indent() { _out.append(2 * _depth, ' '); }
    // The comma of a member is written only when the next one begins, since JSON allows none after
    // the last. With members a and b, a's line stays open until b's key_line adds the comma and
    // the line break.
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
    // Goes up and down together with the size of _first: both count the objects now open.
    std::size_t _depth = 1;
    // One entry per open object, innermost last: true until that object has its first member.
    std::vector<bool> _first{true};
};

// --- Reading, field by field -----------------------------------------------

const JsonObject* object_member(const JsonObject& object, std::string_view key) {
    // A missing group and one of another kind both give nullptr, and the caller then leaves the
    // whole group at its defaults. The pointer refers into `object` and must not outlive it.
    const JsonValue* value = common::find_member(object, key);
    return value != nullptr && value->kind() == JsonValue::Kind::object ? &value->members()
                                                                        : nullptr;
}

// Like the readers below, it leaves `out` alone when the value does not fit, so the default
// already there survives. Only true and false count, not 1 or "true".
void read_bool(const JsonObject& object, std::string_view key, bool& out) {
    const JsonValue* value = common::find_member(object, key);
    if (value != nullptr && value->kind() == JsonValue::Kind::boolean) {
        out = value->boolean();
    }
}

// A number truncated toward zero and clamped; nothing for any other value.
std::optional<int> clamped_number(const JsonValue* value, int minimum, int maximum) {
    // NaN has to be turned away here: clamping does not remove it, and converting it to int is
    // undefined.
    if (value == nullptr || value->kind() != JsonValue::Kind::number ||
        std::isnan(value->number())) {
        return std::nullopt;
    }
    const double number = std::trunc(value->number());  // infinite when too large
    // Clamped while still a double, because converting a double outside int's range is undefined.
    // With limits 0 and 100, 45.9 gives 45, -3 gives 0 and 1e300 gives 100.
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
        // Unlike in the other readers, a missing key sets the field here instead of leaving it. A
        // value of a wrong kind, such as a string, still changes nothing.
        out.reset();
    } else if (const auto number = clamped_number(value, MIN_VOICE_VALUE, MAX_VOICE_VALUE)) {
        out = number;
    }
}

// The limit counts bytes before trimming, and a longer text is ignored rather than cut. An empty
// text is accepted, which the chords rely on: it switches a global key off. Whether a chord can be
// parsed is not checked here.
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
    // Cleared only once the value is known to be an array, so that a wrong kind keeps the old
    // list. Items that are no strings or are blank drop out one by one: [" Bob ", 5, ""] gives
    // just "Bob".
    out.clear();
    for (const JsonValue& item : value->items()) {
        if (item.kind() == JsonValue::Kind::string) {
            if (std::string text = common::trim(item.text()); !text.empty()) {
                out.push_back(std::move(text));
            }
        }
    }
}

// Names are compared exactly, case included, and an unknown one leaves `out` as it was. N comes
// from the table's own type, so the loop cannot run past it.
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

// A value beyond the table is written as the first name instead of reading outside the array. A
// negative one becomes a huge index and ends there too.
template <typename Enum, std::size_t N>
std::string_view enum_name(const std::string_view (&names)[N], Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : names[0];
}

// --- The fields, described once -------------------------------------------
//
// Every field is one row: its key and how it is written and read. The file
// is a top-level object of groups, one per member of ReadingSettings, each
// an object of fields; `resume_from` stands at the top as it has no group.

using WriteField = void (*)(Writer&, std::string_view key, const ReadingSettings&);
using ReadField = void (*)(const JsonObject&, std::string_view key, ReadingSettings&);

// Both functions get the key passed in, since a plain function pointer can carry no state. The key
// is only a view, so its text must outlive the table; literals and the identifiers in
// READING_COMMANDS do.
struct FieldRule {
    std::string_view key;
    WriteField write;
    ReadField read;
};

struct GroupRule {
    std::string_view key;
    std::vector<FieldRule> fields;
};

// Group picks the member of ReadingSettings and Member the field inside it: flag<CATCH_UP,
// &CatchUp::keep_paid> reaches s.catch_up.keep_paid. As template arguments they need no capture,
// and only lambdas without captures convert to WriteField and ReadField.
template <auto Group, auto Member>
FieldRule flag(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.boolean(k, (s.*Group).*Member);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_bool(o, k, (s.*Group).*Member);
            }};
}

// The limits are applied when reading only; writing puts down the value as it stands.
template <auto Group, auto Member, int Minimum, int Maximum>
FieldRule whole_number(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.number(k, (s.*Group).*Member);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_int(o, k, Minimum, Maximum, (s.*Group).*Member);
            }};
}

template <auto Group, auto Member>
FieldRule voice_value(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.optional_number(k, (s.*Group).*Member);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_optional_int(o, k, (s.*Group).*Member);
            }};
}

template <auto Group, auto Member>
FieldRule name(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.text(k, (s.*Group).*Member);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_text(o, k, (s.*Group).*Member);
            }};
}

template <auto Group, auto Member>
FieldRule names(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.texts(k, (s.*Group).*Member);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_texts(o, k, (s.*Group).*Member);
            }};
}

// Names is taken by reference so that the array keeps its length, which read_enum and enum_name
// deduce as N.
template <auto Group, auto Member, const auto& Names>
FieldRule choice(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.text(k, enum_name(Names, (s.*Group).*Member));
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_enum(o, k, Names, (s.*Group).*Member);
            }};
}

// One key chord of the global keys, by the command's index.
template <std::size_t I>
FieldRule chord() {
    return {reading_command_identifier(ALL_READING_COMMANDS[I]),
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.text(k, s.global_keys.chords[I]);
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                read_text(o, k, s.global_keys.chords[I]);
            }};
}

template <std::size_t... I>
std::vector<FieldRule> chords(std::index_sequence<I...>) {
    // Expands to chord<0>(), chord<1>() and so on, in the order of the commands.
    return {chord<I>()...};
}

// 0 is no limit; anything between that and the shortest useful limit is the
// shortest, as the user asked for short lines.
FieldRule spoken_length(std::string_view key) {
    return {key,
            [](Writer& w, std::string_view k, const ReadingSettings& s) {
                w.number(k, static_cast<long long>(s.clean_speech.max_characters));
            },
            [](const JsonObject& o, std::string_view k, ReadingSettings& s) {
                const JsonValue* value = common::find_member(o, k);
                if (const auto number = clamped_number(value, 0, MAX_SPOKEN_CHARACTERS)) {
                    // Zero is tested after truncating and clamping, so 0.5 and -5 also mean no
                    // limit, while 1 is raised to MIN_SPOKEN_CHARACTERS.
                    s.clean_speech.max_characters = static_cast<std::size_t>(
                        *number == 0 ? 0 : std::max(*number, MIN_SPOKEN_CHARACTERS));
                }
            }};
}

constexpr auto CATCH_UP = &ReadingSettings::catch_up;
constexpr auto CLEAN = &ReadingSettings::clean_speech;
constexpr auto FILTER = &ReadingSettings::filter;
constexpr auto KEYS = &ReadingSettings::global_keys;
constexpr auto VOICE = &ReadingSettings::local_voice;

// The one table that both writing and reading walk, so a row added here is handled in both
// directions. Row order is the order in the file; reading goes by key and does not depend on it.
// Keys need to be unique within their group only, as "enabled" shows. Built at the first call,
// which C++ makes safe across threads.
const std::vector<GroupRule>& groups() {
    static const std::vector<GroupRule> table = [] {
        // The switch comes first, then one row per command, so a new row in READING_COMMANDS
        // reaches the file without a change here.
        std::vector<FieldRule> keys = {flag<KEYS, &GlobalKeys::enabled>("enabled")};
        for (const FieldRule& rule :
             chords(std::make_index_sequence<ALL_READING_COMMANDS.size()>())) {
            keys.push_back(rule);
        }
        return std::vector<GroupRule>{
            {"catch_up",
             {flag<CATCH_UP, &CatchUp::enabled>("enabled"),
              whole_number<CATCH_UP, &CatchUp::behind_seconds, MIN_BEHIND_SECONDS,
                           MAX_BEHIND_SECONDS>("behind_seconds"),
              flag<CATCH_UP, &CatchUp::keep_paid>("keep_paid"),
              flag<CATCH_UP, &CatchUp::keep_memberships>("keep_memberships")}},
            {"clean_speech",
             {choice<CLEAN, &CleanSpeech::links, LINK_NAMES>("links"),
              flag<CLEAN, &CleanSpeech::collapse_repeats>("collapse_repeats"),
              flag<CLEAN, &CleanSpeech::custom_emoji_names>("custom_emoji_names"),
              spoken_length("max_characters"),
              choice<CLEAN, &CleanSpeech::names, NAME_NAMES>("names")}},
            {"filter",
             {flag<FILTER, &ReadFilter::messages>("messages"),
              flag<FILTER, &ReadFilter::paid>("paid"),
              flag<FILTER, &ReadFilter::memberships>("memberships"),
              flag<FILTER, &ReadFilter::events>("events"),
              flag<FILTER, &ReadFilter::owner>("owner"),
              flag<FILTER, &ReadFilter::moderators>("moderators"),
              flag<FILTER, &ReadFilter::members>("members"),
              flag<FILTER, &ReadFilter::verified>("verified"),
              flag<FILTER, &ReadFilter::everyone_else>("everyone_else"),
              names<FILTER, &ReadFilter::ignored_authors>("ignored_authors"),
              names<FILTER, &ReadFilter::blocked_words>("blocked_words")}},
            {"global_keys", keys},
            {"local_voice",
             {name<VOICE, &speech::LocalVoice::output_module>("output_module"),
              name<VOICE, &speech::LocalVoice::voice>("voice"),
              voice_value<VOICE, &speech::LocalVoice::rate>("rate"),
              voice_value<VOICE, &speech::LocalVoice::pitch>("pitch"),
              voice_value<VOICE, &speech::LocalVoice::volume>("volume")}},
        };
    }();
    return table;
}

}  // namespace

std::filesystem::path reading_settings_path() {
    return speech::_settings_path().parent_path() / "reading.json";
}

// The text depends on the settings alone. Every field is written, defaults included, so the user
// finds each key in the file.
std::string format_reading_settings(const ReadingSettings& settings) {
    Writer w;
    w.text("resume_from", enum_name(RESUME_NAMES, settings.resume_from));
    for (const GroupRule& group : groups()) {
        w.open(group.key);
        for (const FieldRule& field : group.fields) {
            field.write(w, field.key, settings);
        }
        w.close();
    }
    return w.finish();
}

// Throws only when the text as a whole is no JSON object. Any smaller fault costs just the field
// or group it is in. Keys the table does not know are ignored, and so are gone after the next
// save.
ReadingSettings parse_reading_settings(std::string_view text) {
    const std::optional<JsonObject> root = common::parse_json_object(text);
    if (!root) {
        throw std::invalid_argument("the reading settings are not a JSON object");
    }
    // Starts from the defaults, which the readers overwrite only where the file holds a usable
    // value.
    ReadingSettings settings;
    read_enum(*root, "resume_from", RESUME_NAMES, settings.resume_from);
    for (const GroupRule& group : groups()) {
        if (const JsonObject* object = object_member(*root, group.key)) {
            for (const FieldRule& field : group.fields) {
                field.read(*object, field.key, settings);
            }
        }
    }
    return settings;
}

// A failure to read or parse is reported in `problem` beside default settings, not thrown, so
// reading can go on without the file.
ReadingSettingsLoad load_reading_settings(speech::SettingsFiles& files,
                                          const std::filesystem::path& path) {
    ReadingSettingsLoad load;
    std::optional<std::string> bytes;
    try {
        bytes = files.read_file(path);
    } catch (const std::exception& failure) {
        // The problem text of the file interface names the path already.
        load.problem = failure.what();
        return load;
    } catch (...) {
        load.problem = "cannot read " + path.string();
        return load;
    }
    // No bytes and no exception is no problem to report: the defaults are returned as they are.
    if (!bytes) {
        return load;
    }
    try {
        load.settings = parse_reading_settings(*bytes);
    } catch (...) {
        // Nothing of a damaged file is kept, and the parser's own message gives way to one that
        // names the path.
        load.settings = ReadingSettings{};
        load.problem = path.string() + " is damaged";
    }
    return load;
}

// Measures the same text against the same limit as save_reading_settings, so a caller can ask
// before saving. A text of exactly the limit fits.
bool fits_reading_settings_file(const ReadingSettings& settings) {
    return format_reading_settings(settings).size() <= speech::MAX_SETTINGS_FILE_BYTES;
}

void save_reading_settings(speech::SettingsFiles& files, const std::filesystem::path& path,
                           const ReadingSettings& settings) {
    const std::string text = format_reading_settings(settings);
    // Checked before replace_file is called, so settings that are too large leave the file on disk
    // as it was.
    if (text.size() > speech::MAX_SETTINGS_FILE_BYTES) {
        // The reader would refuse the file and every reading setting with it.
        throw std::runtime_error("cannot write " + path.string() + ": it would be larger than " +
                                 std::to_string(speech::MAX_SETTINGS_FILE_BYTES / 1024) + " KiB");
    }
    // Whatever replace_file throws leaves here as std::runtime_error with the path in its text, so
    // a caller has one type to handle for a failed write.
    try {
        speech::replace_file(files, path, text);
    } catch (const std::exception& failure) {
        throw std::runtime_error("cannot write " + path.string() + ": " + failure.what());
    } catch (...) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace orlune::reading
