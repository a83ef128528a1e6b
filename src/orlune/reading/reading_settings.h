// SPDX-License-Identifier: MIT
#pragma once

// ReadingSettings: what gets read of the chat and how it is spoken. A plain
// value, kept in its own file beside the speech settings. The defaults keep
// the plain behaviour: every line read, in full, as it came.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orlune/reading/reading_command.h"
#include "orlune/speech/local_voice.h"

namespace orlune::reading {

// Where reading goes on after a pause.
enum class ResumeFrom {
    where_paused,  // the line cut by the pause is spoken again, then the rest
    newest_line,   // the lines that waited are left unspoken; the newest one is read
};

// How a link in a message is spoken.
enum class LinkSpeech {
    as_written,  // the address as it came
    word_link,   // "link"
    site_name,   // the site's name ("youtube.com")
};

// How the author's name is spoken with a message.
enum class NameSpeech {
    name_and_message,   // "name: message"
    message_only,       // "message"
    name_when_changed,  // "name: message", then only "message" while the author stays the same
};

// Falling behind: waiting lines older than `behind_seconds` are left unspoken
// (they stay in the log) and the number skipped is said.
struct CatchUp {
    bool enabled = false;
    int behind_seconds = 30;
    bool keep_paid = true;         // paid lines (see ReadFilter::paid) are still read
    bool keep_memberships = true;  // membership events are still read

    bool operator==(const CatchUp&) const = default;
};

// Speech only: the log keeps every text as it came.
struct CleanSpeech {
    LinkSpeech links = LinkSpeech::as_written;
    // A run of the same emoji or character is spoken once with its count.
    bool collapse_repeats = false;
    // A channel's custom emoji written as ":name:" is spoken as "name".
    bool custom_emoji_names = false;
    // The longest spoken message in characters, then "and more"; 0: no limit.
    std::size_t max_characters = 0;
    NameSpeech names = NameSpeech::name_and_message;

    bool operator==(const CleanSpeech&) const = default;
};

// Which lines are read at all (the log shows every line either way).
struct ReadFilter {
    // By kind.
    bool messages = true;     // ordinary messages
    bool paid = true;         // Super Chats, Super Stickers, Jewels gifts and donations
    bool memberships = true;  // new members, milestones and gifts
    // Events of the chat: raids, polls and their results, chat mode changes
    // and pinned messages. They have no author, so the roles and the ignored
    // authors do not count for them; the blocked words do.
    bool events = true;
    // By the author's roles: a line is read when one of its author's roles is
    // read; `everyone_else` covers authors without any of these roles.
    bool owner = true;
    bool moderators = true;
    bool members = true;
    bool verified = true;
    bool everyone_else = true;
    // Authors whose lines are never read: display names (case-insensitive)
    // or channel ids ("UC…").
    std::vector<std::string> ignored_authors{};
    // Lines holding one of these whole words (case-insensitive, any script)
    // are not read.
    std::vector<std::string> blocked_words{};

    bool operator==(const ReadFilter&) const = default;
};

// Keys that work whatever window has the focus, one per command; an empty
// text switches that key off. Texts such as "Ctrl+Alt+Shift+P".
struct GlobalKeys {
    bool enabled = true;
    // In the order of READING_COMMANDS, their default keys to begin with.
    std::array<std::string, READING_COMMANDS.size()> chords = default_chords();

    static std::array<std::string, READING_COMMANDS.size()> default_chords() {
        std::array<std::string, READING_COMMANDS.size()> defaults;
        for (std::size_t i = 0; i < READING_COMMANDS.size(); ++i) {
            defaults[i] = READING_COMMANDS[i].default_global_key;
        }
        return defaults;
    }

    bool operator==(const GlobalKeys&) const = default;
};

struct ReadingSettings {
    ResumeFrom resume_from = ResumeFrom::where_paused;
    CatchUp catch_up{};
    CleanSpeech clean_speech{};
    ReadFilter filter{};
    GlobalKeys global_keys{};
    // Chat's own voice on the local speech server (Linux).
    speech::LocalVoice local_voice{};

    bool operator==(const ReadingSettings&) const = default;
};

}  // namespace orlune::reading
