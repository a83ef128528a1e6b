// SPDX-License-Identifier: MIT
#pragma once

// ReadingQueue: the chat lines waiting to be read and the rules of reading
// them: pause and resume, skip, repeat, read the newest now, say how many
// wait, catch up when speech falls behind, and forget removed lines. It hands
// the speaker one text at a time (a turn) and the next only once the speaker
// has told that turn done, so that every rule works whichever engine speaks,
// and a short answer to a command never waits behind chat.
//
// Pure logic over an injected time: every call that needs the time is given
// it. UI thread only (not thread-safe).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/chat_client/chat_message.h"
#include "orlune/reading/reading_command.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::session {

using ReadingClock = std::chrono::steady_clock;

// One chat line waiting to be read.
struct ReadingLine {
    // What is spoken when there is no message to make the text from.
    std::string text{};
    std::optional<chat_client::ChatMessage> message{};
    std::string item_id{};
    std::string author_channel_id{};
    ReadingClock::time_point arrived{};
    // Still read when speech is behind (a Super Chat, a membership).
    bool kept_when_behind = false;
    // The line as the log shows it.
    std::string shown{};
};

// One text for the speaker; `token` comes back with finished().
struct ReadingTurn {
    std::uint64_t token = 0;
    std::string text;
    bool chat = false;  // a chat line; otherwise a short answer of reading
};

// The short answers reading gives, spoken ahead of the waiting lines.
inline constexpr std::string_view SAID_PAUSED = "Paused";
inline constexpr std::string_view SAID_RESUMED = "Resumed";
inline constexpr std::string_view SAID_SKIPPED = "Skipped";
inline constexpr std::string_view SAID_NOTHING_TO_SKIP = "Nothing to skip";
inline constexpr std::string_view SAID_NOTHING_TO_REPEAT = "Nothing to repeat";
inline constexpr std::string_view SAID_NOTHING_WAITING = "Nothing waiting";
// "3 waiting", "1 waiting", "Nothing waiting".
std::string waiting_text(std::size_t count);
// "Skipped 12 messages", "Skipped 1 message".
std::string skipped_text(std::size_t count);

class ReadingQueue {
public:
    // The most chat lines that wait. Past it the oldest is dropped and
    // reading says how many went ("Skipped 12 messages", as catch-up does)
    // before the next line: without catch-up a busy stream would otherwise
    // pile up lines without end (200 a second is 12,000 a minute), each one
    // kept in memory and none of the old ones ever worth hearing. A thousand
    // lines are more than half an hour of speech.
    static constexpr std::size_t MAX_WAITING = 1000;

    // Makes the spoken text of a chat line when it is handed over, in the
    // order lines are read; empty: the line's own text.
    using SpokenText = std::function<std::string(const ReadingLine&)>;

    explicit ReadingQueue(SpokenText spoken_text = {});

    // Where reading goes on after a pause, and how far behind it may fall;
    // in effect from the next turn.
    void configure(reading::ResumeFrom resume_from, const reading::CatchUp& catch_up);
    // The same with the time allowed behind given directly (none: no catch-up).
    void configure(reading::ResumeFrom resume_from, std::optional<ReadingClock::duration> behind);

    // A new line at the end; the oldest one is dropped past MAX_WAITING.
    void add(ReadingLine line);
    // The waiting lines of this item, or of this author, are left unspoken.
    void remove_item(std::string_view item_id);
    void remove_author(std::string_view author_channel_id);

    // Carries out a command (start_stop is not reading's and does nothing).
    // True when the text being spoken must be cut now; its turn is then
    // still to be told finished by the speaker.
    [[nodiscard]] bool command(reading::ReadingCommand command, ReadingClock::time_point now);

    // A short answer of Orlune's own, said ahead of the waiting lines as the
    // commands' answers are; true as for command.
    [[nodiscard]] bool say(std::string text) { return _say(std::move(text)); }

    // The screen reader's own stop key: the text being spoken (a line or an
    // answer) is cut without a word and not spoken again; true when there
    // was one to cut, whose turn is then still to be told finished.
    [[nodiscard]] bool silence();

    // The screen reader read this line where the log shows it (the log took
    // the focus, or its caret moved onto the line): it is not spoken again.
    // True when it is the line being spoken, whose turn must be cut now and is
    // then still to be told finished; a waiting one is dropped.
    [[nodiscard]] bool read_in_log(std::string_view shown);

    // The next text for the speaker, or nothing while a turn is out, while
    // paused (answers are still given) or when nothing waits.
    std::optional<ReadingTurn> next(ReadingClock::time_point now);
    // The speaker is done with the turn (spoken, cut or dropped); a token of
    // an older turn is ignored.
    void finished(std::uint64_t token);

    // Local speech stopped answering (false) or answers again (true): while
    // silent only the newest line waits, as the log holds the rest.
    void set_answering(bool answering);
    // Stop: every waiting line and answer is dropped, the turn out is
    // forgotten and reading is no longer paused.
    void clear();

    bool paused() const { return _paused; }
    std::size_t waiting() const { return _waiting.size(); }

private:
    // Tests follow the turn the speaker has.
    friend struct ReadingQueueTestAccess;

    // The token of the turn the speaker has, if any.
    std::optional<std::uint64_t> turn_out() const;

    enum class Kind { chat, answer };
    struct Entry {
        Kind kind = Kind::chat;
        std::string text;                 // an answer, or a repeated line's text
        std::optional<ReadingLine> line;  // a chat line from the waiting ones
    };
    struct Out {
        std::uint64_t token = 0;
        Entry entry;
        bool cut = false;  // cut by a command; told finished later
    };

    std::optional<ReadingTurn> _hand(Entry entry);
    // Cuts the chat line being spoken, if any; `requeue` puts it back in front
    // of the waiting lines, to be spoken again from its start. True when cut.
    bool _cut_chat(bool requeue);
    // An answer, ahead of everything else; it cuts a chat line, which is
    // spoken again after it.
    bool _say(std::string text);
    bool _pause_resume(ReadingClock::time_point now);
    bool _skip();
    bool _repeat();
    bool _read_newest();
    void _keep_newest_only();

    SpokenText _spoken_text;
    reading::ResumeFrom _resume_from = reading::ResumeFrom::where_paused;
    std::optional<ReadingClock::duration> _behind;

    std::deque<ReadingLine> _waiting;
    std::deque<Entry> _answers;    // said ahead of everything, even while paused
    std::deque<Entry> _requested;  // lines asked for (repeat, newest), even while paused
    std::optional<Out> _out;
    std::optional<ReadingLine> _last_line;  // the last chat line handed over
    std::string _last_text;                 // and its spoken text
    std::uint64_t _last_token = 0;          // and its turn
    bool _paused = false;
    ReadingClock::time_point _paused_at{};
    bool _answering = true;
    // The line after "Skipped N messages" is read whatever its age, so that
    // reading never only counts.
    bool _after_skip = false;
    // Lines dropped for room since reading last said so.
    std::size_t _dropped = 0;
    std::uint64_t _next_token = 1;
};

}  // namespace orlune::session
