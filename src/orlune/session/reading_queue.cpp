// SPDX-License-Identifier: MIT
#include "orlune/session/reading_queue.h"

#include <algorithm>
#include <utility>

namespace orlune::session {

using reading::ReadingCommand;

// Lines wait in one deque, while commands put their answers and the lines asked for into two
// others; next() takes answers first, then requested lines, then waiting chat. A turn handed out
// stays in _out with its whole entry until finished() brings back its token, which lets a line
// that was cut return to the front of the waiting ones. Commands do not end a turn themselves:
// they mark it cut and return true, and the caller then stops the speaker and reports the turn
// finished before asking for the next.
std::string waiting_text(std::size_t count) {
    if (count == 0) {
        return std::string(SAID_NOTHING_WAITING);
    }
    return std::to_string(count) + " waiting";
}

std::string skipped_text(std::size_t count) {
    return "Skipped " + std::to_string(count) + (count == 1 ? " message" : " messages");
}

ReadingQueue::ReadingQueue(SpokenText spoken_text) : _spoken_text(std::move(spoken_text)) {}

void ReadingQueue::configure(reading::ResumeFrom resume_from, const reading::CatchUp& catch_up) {
    std::optional<ReadingClock::duration> behind;
    if (catch_up.enabled) {
        // A negative setting counts as 0, and then a line that arrived at all before the present
        // moment is late, unless it is kept when behind.
        behind = std::chrono::seconds(std::max(catch_up.behind_seconds, 0));
    }
    configure(resume_from, behind);
}

void ReadingQueue::configure(reading::ResumeFrom resume_from,
                             std::optional<ReadingClock::duration> behind) {
    _resume_from = resume_from;
    _behind = behind;
}

void ReadingQueue::add(ReadingLine line) {
    _waiting.push_back(std::move(line));
    // While speech is silent each new line replaces the one before it. Lines lost this way are not
    // counted in _dropped, so no "Skipped" answer tells of them.
    if (!_answering) {
        _keep_newest_only();
    }
    if (_waiting.size() > MAX_WAITING) {
        _waiting.pop_front();
        // The count is held until next() can say it: with 1000 lines waiting in a pause and
        // catch-up off, 3 more lines make it 3, told after "Resumed" as "Skipped 3 messages".
        ++_dropped;
    }
}

namespace {

template <typename Matches>
void forget_lines(std::deque<ReadingLine>& waiting, Matches matches) {
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), matches), waiting.end());
}

}  // namespace

void ReadingQueue::remove_item(std::string_view item_id) {
    // A line without an id holds an empty one, so an empty argument would match all such lines and
    // drop them together.
    if (item_id.empty()) {
        return;
    }
    const auto matches = [&](const ReadingLine& line) { return line.item_id == item_id; };
    forget_lines(_waiting, matches);
    std::erase_if(_requested, [&](const Entry& e) { return e.line && matches(*e.line); });
    // Without this, repeat would say the removed line again; with the text emptied it answers that
    // there is nothing to repeat.
    if (_last_line && matches(*_last_line)) {
        _last_line.reset();
        _last_text.clear();
    }
}

void ReadingQueue::remove_author(std::string_view author_channel_id) {
    if (author_channel_id.empty()) {
        return;
    }
    const auto matches = [&](const ReadingLine& line) {
        return line.author_channel_id == author_channel_id;
    };
    forget_lines(_waiting, matches);
    std::erase_if(_requested, [&](const Entry& e) { return e.line && matches(*e.line); });
    if (_last_line && matches(*_last_line)) {
        _last_line.reset();
        _last_text.clear();
    }
}

bool ReadingQueue::command(ReadingCommand command, ReadingClock::time_point now) {
    switch (command) {
        case ReadingCommand::pause_resume:
            return _pause_resume(now);
        case ReadingCommand::skip:
            return _skip();
        case ReadingCommand::repeat:
            return _repeat();
        case ReadingCommand::read_newest:
            return _read_newest();
        case ReadingCommand::say_waiting: {
            // The line the answer cuts goes back among the waiting ones
            // first: the count is what the user will still hear.
            const bool cut = _cut_chat(true);
            _answers.push_back({Kind::answer, waiting_text(_waiting.size()), std::nullopt});
            return cut;
        }
        case ReadingCommand::start_stop:
            break;
    }
    return false;
}

std::optional<ReadingTurn> ReadingQueue::next(ReadingClock::time_point now) {
    if (_out) {
        return std::nullopt;
    }
    if (!_answers.empty()) {
        Entry entry = std::move(_answers.front());
        _answers.pop_front();
        return _hand(std::move(entry));
    }
    if (!_requested.empty()) {
        Entry entry = std::move(_requested.front());
        _requested.pop_front();
        return _hand(std::move(entry));
    }
    // Nothing below runs during a pause: the lines dropped for room stay counted, and no line is
    // judged by its age before resuming has moved its arrival time.
    if (_paused) {
        return std::nullopt;
    }
    std::size_t skipped = 0;
    // Right after a skip was told, a line must come first. If 2 more lines are dropped while
    // "Skipped 5 messages" is spoken, the next turn is still a chat line, and the 2 are told after
    // it.
    if (!_after_skip) {
        skipped = std::exchange(_dropped, 0);
    }
    if (_behind && !_after_skip) {
        const auto oldest_kept = now - *_behind;
        const std::size_t before = _waiting.size();
        forget_lines(_waiting, [&](const ReadingLine& line) {
            return !line.kept_when_behind && line.arrived < oldest_kept;
        });
        skipped += before - _waiting.size();
    }
    if (skipped > 0) {
        // Set only when a line is left to follow the answer; if all were skipped, the next to
        // arrive is judged by its age as usual.
        _after_skip = !_waiting.empty();
        return _hand({Kind::answer, skipped_text(skipped), std::nullopt});
    }
    if (_waiting.empty()) {
        return std::nullopt;
    }
    _after_skip = false;
    ReadingLine line = std::move(_waiting.front());
    _waiting.pop_front();
    return _hand({Kind::chat, {}, std::move(line)});
}

void ReadingQueue::finished(std::uint64_t token) {
    // After clear() a new turn may be out while the speaker still reports the old one; without
    // comparing tokens, that report would free the new turn too early.
    if (_out && _out->token == token) {
        _out.reset();
    }
}

void ReadingQueue::set_answering(bool answering) {
    _answering = answering;
    if (!answering) {
        _keep_newest_only();
    }
}

// The configuration and _answering outlive a stop. _next_token runs on as well, so a token from
// before the stop cannot match a later turn.
void ReadingQueue::clear() {
    _waiting.clear();
    _answers.clear();
    _requested.clear();
    _out.reset();
    _last_line.reset();
    _last_text.clear();
    _paused = false;
    _after_skip = false;
    _dropped = 0;
}

std::optional<std::uint64_t> ReadingQueue::turn_out() const {
    if (!_out) {
        return std::nullopt;
    }
    return _out->token;
}

// A line from the waiting ones comes without text and has it made here, also when it was cut and
// put back; a repetition brings its text along and skips the maker.
std::optional<ReadingTurn> ReadingQueue::_hand(Entry entry) {
    const std::uint64_t token = _next_token++;
    ReadingTurn turn{token, entry.text, entry.kind == Kind::chat};
    if (entry.kind == Kind::chat) {
        // A repeated line says again what was said.
        if (entry.text.empty() && entry.line) {
            turn.text = _spoken_text ? _spoken_text(*entry.line) : entry.line->text;
        }
        if (entry.line) {
            _last_line = entry.line;
        }
        _last_text = turn.text;
        _last_token = token;
    }
    // The entry is moved last, once the turn and the last-line fields have taken their copies from
    // it.
    _out = Out{token, std::move(entry), false};
    return turn;
}

bool ReadingQueue::_cut_chat(bool requeue) {
    // A turn already cut is left alone: a second command before finished() would otherwise put the
    // same line back twice.
    if (!_out || _out->cut || _out->entry.kind != Kind::chat) {
        return false;
    }
    _out->cut = true;
    if (requeue && _out->entry.line) {
        _waiting.push_front(*_out->entry.line);
    }
    return true;
}

// An answer being spoken is not cut by a new one, which waits its turn behind it.
bool ReadingQueue::_say(std::string text) {
    _answers.push_back({Kind::answer, std::move(text), std::nullopt});
    return _cut_chat(true);
}

bool ReadingQueue::_pause_resume(ReadingClock::time_point now) {
    if (!_paused) {
        _paused = true;
        _paused_at = now;
        // Where paused: the line cut by the pause is the first one after it.
        return _say(std::string(SAID_PAUSED));
    }
    _paused = false;
    // Time spent paused does not count as falling behind.
    const auto paused_for = now - _paused_at;
    // A line that was 5 seconds old when a two-minute pause began is moved on by two minutes, and
    // so is 5 seconds old again.
    for (ReadingLine& line : _waiting) {
        line.arrived += paused_for;
    }
    // Done before _say, which may put a requested line cut just now back in front; trimming
    // afterwards would lose that line.
    if (_resume_from == reading::ResumeFrom::newest_line) {
        _keep_newest_only();
    }
    return _say(std::string(SAID_RESUMED));
}

bool ReadingQueue::_skip() {
    if (!_out || _out->cut) {
        return _say(std::string(SAID_NOTHING_TO_SKIP));
    }
    if (_out->entry.kind == Kind::answer) {
        _out->cut = true;  // an answer is cut short without another one
        return true;
    }
    // The line does not go back among the waiting ones, but its text stays in _last_text, so
    // repeat can still bring it back.
    _cut_chat(false);
    _answers.push_back({Kind::answer, std::string(SAID_SKIPPED), std::nullopt});
    return true;
}

bool ReadingQueue::read_in_log(std::string_view shown) {
    if (shown.empty()) {
        return false;
    }
    if (_out && !_out->cut && _out->entry.kind == Kind::chat && _out->entry.line &&
        _out->entry.line->shown == shown) {
        _out->cut = true;
        return true;
    }
    // The newest of equal lines: the log's caret was on its last line.
    const auto found = std::find_if(_waiting.rbegin(), _waiting.rend(),
                                    [&](const ReadingLine& line) { return line.shown == shown; });
    if (found != _waiting.rend()) {
        // A reverse iterator's base() is one place past its element, hence the step: in A, B, A
        // the match is the last A, whose own base() would be the end.
        _waiting.erase(std::next(found).base());
    }
    return false;
}

bool ReadingQueue::silence() {
    if (!_out || _out->cut) {
        return false;
    }
    // Marked here and not through _cut_chat, which leaves answers alone.
    _out->cut = true;
    return true;
}

bool ReadingQueue::_repeat() {
    if (_last_text.empty()) {
        return _say(std::string(SAID_NOTHING_TO_REPEAT));
    }
    // The line being spoken is the last one: it starts again, not twice.
    const bool speaking_last = _out && !_out->cut && _out->token == _last_token;
    const bool cut = _cut_chat(!speaking_last);
    // Only the line cut here goes back among the waiting ones if a pause
    // cuts its repetition; an older one was read already.
    std::optional<ReadingLine> line;
    if (speaking_last) {
        line = _out->entry.line;
    }
    // Passing the text already made repeats the same wording, and the front place puts it ahead of
    // earlier requests.
    _requested.push_front({Kind::chat, _last_text, std::move(line)});
    return cut;
}

bool ReadingQueue::_read_newest() {
    if (_waiting.empty()) {
        return _say(std::string(SAID_NOTHING_WAITING));
    }
    ReadingLine newest = std::move(_waiting.back());
    _waiting.pop_back();
    // With A being spoken and B, C, D waiting, D is heard next, then A from its start, then B and
    // C, if none of them is late by then.
    _requested.push_front({Kind::chat, {}, std::move(newest)});
    return _cut_chat(true);
}

void ReadingQueue::_keep_newest_only() {
    while (_waiting.size() > 1) {
        _waiting.pop_front();
    }
}

}  // namespace orlune::session
