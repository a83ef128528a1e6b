// SPDX-License-Identifier: MIT
#include "orlune/session/reading_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/reading_queue_access.h"

// The reading rules as tables: each case plays steps against a queue with a
// made-up clock and a stand-in speaker that speaks whatever it is handed
// until a step says it is done; a cut is written "<cut>" and the stand-in
// then tells the cut turn done at once, as the real speaker does.

namespace orlune::session {

namespace {

using namespace std::chrono_literals;
using reading::ReadingCommand;
using reading::ResumeFrom;
using Lines = std::vector<std::string>;

// Plays scripted steps against a ReadingQueue and compares the texts it hands out with an expected
// list. Small builder functions make the steps, a Case joins them to the queue's settings and the
// expected texts, and play runs one case on a queue of its own. After every step play asks the
// queue for its next turn, and a turn with text stays out until a done step or a cut reports it
// finished. Time moves only in wait steps, so the ages of lines are exact and no test sleeps.
struct Step {
    enum Kind {
        add,
        press,
        done,
        wait,
        remove_item,
        remove_author,
        silent,
        clear,
        hush,
        read_in_log
    } kind;
    std::string text{};  // the line, or the id to remove
    ReadingCommand command{};
    std::chrono::seconds seconds{};
    std::string item{};
    std::string author{};
    // Exempts the line from being skipped for its age; "paid" in the catching-up table is 11 s old
    // under a limit of 10 s and is still read.
    bool kept = false;
};

// The initializer is positional and must follow the field order of Step: the two empty braces
// stand for command and seconds. A field inserted in the middle of Step shifts the values here and
// in the other builders.
Step line(std::string text, std::string item = {}, std::string author = {}) {
    return {Step::add, std::move(text), {}, {}, std::move(item), std::move(author)};
}
Step kept_line(std::string text) {
    Step step = line(std::move(text));
    step.kept = true;
    return step;
}
Step press(ReadingCommand command) {
    return {Step::press, {}, command};
}
// Harmless when no turn is out, so a script may end with more of these than there are lines; the
// spare ones show that nothing further is read.
Step done() {
    return {Step::done};
}
Step wait(std::chrono::seconds seconds) {
    return {Step::wait, {}, {}, seconds};
}
// The id travels in text, not in item, because play passes text to remove_item; the item field
// only labels a line being added. removed_author works the same way.
Step removed_item(std::string id) {
    return {Step::remove_item, std::move(id)};
}
Step removed_author(std::string id) {
    return {Step::remove_author, std::move(id)};
}

constexpr ReadingCommand PAUSE = ReadingCommand::pause_resume;

struct Case {
    std::string name;
    std::vector<Step> steps;
    Lines heard;
    ResumeFrom resume_from = ResumeFrom::where_paused;
    // nullopt turns skipping by age off: the case without it waits 600 s and still hears every
    // line.
    std::optional<std::chrono::seconds> behind = std::nullopt;
};

// Everything handed to the speaker, in order, with the cuts.
Lines play(const Case& c) {
    ReadingQueue queue;
    queue.configure(c.resume_from, c.behind);
    ReadingClock::time_point now{};
    Lines heard;
    const auto hand_out = [&] {
        // Ends when the queue has nothing to give, which the tables also expect while a turn is
        // still out: a second line added during "a" must wait for its done.
        while (std::optional<ReadingTurn> turn = queue.next(now)) {
            heard.push_back(turn->text);
            // A turn without text has nothing to speak, so it is finished here and the loop asks
            // again. Its empty string is already in heard, and since no table expects one, such a
            // turn would fail its case.
            if (turn->text.empty()) {
                queue.finished(turn->token);
            } else {
                return;
            }
        }
    };
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::add:
                // The line is stamped with the current made-up time, so it ages only through later
                // wait steps. The same text fills the first and the last field, so a read_in_log
                // step can name a line by the words expected in heard.
                queue.add(
                    {step.text, std::nullopt, step.item, step.author, now, step.kept, step.text});
                break;
            case Step::press:
                // True means the turn that is out must be cut. It has to be finished before
                // hand_out runs below, or the answer could not follow: pausing during "a" gives
                // "a", "<cut>", "Paused". The call to value() throws if the queue asks for a cut
                // with no turn out, which fails the test.
                if (queue.command(step.command, now)) {
                    heard.push_back("<cut>");
                    queue.finished(ReadingQueueTestAccess::turn_out(queue).value());
                }
                break;
            case Step::done:
                if (const auto out = ReadingQueueTestAccess::turn_out(queue)) {
                    queue.finished(*out);
                }
                break;
            case Step::wait:
                now += step.seconds;
                break;
            case Step::remove_item:
                queue.remove_item(step.text);
                break;
            case Step::remove_author:
                queue.remove_author(step.text);
                break;
            case Step::silent:
                // No step turns answering on again, so a case stays silent to its end. In its case
                // "b" and "c" give way to "d", the newest, while "a", already out, is left to
                // finish.
                queue.set_answering(false);
                break;
            case Step::clear:
                // Nothing is cut or finished here, because the queue must forget the turn that is
                // out by itself: in the stop case "c" is heard although no done step ever ended
                // "Paused".
                queue.clear();
                break;
            case Step::read_in_log:
                // True only for the line being spoken, which is then cut and does not return. A
                // waiting line with that text is dropped without a cut, and an unknown text leaves
                // heard as it was.
                if (queue.read_in_log(step.text)) {
                    heard.push_back("<cut>");
                    queue.finished(ReadingQueueTestAccess::turn_out(queue).value());
                }
                break;
            case Step::hush:
                // False when no turn is out. A line cut this way is not put back, unlike one cut
                // by a pause: two hushes in a row cut "a" and then "b", and neither is heard
                // again.
                if (queue.silence()) {
                    heard.push_back("<cut>");
                    queue.finished(ReadingQueueTestAccess::turn_out(queue).value());
                }
                break;
        }
        // Runs after waits and removals too, so a line is handed out at the earliest step that
        // allows it, and at the time of that step.
        hand_out();
    }
    return heard;
}

TEST(ReadingQueueTest, CommandsFollowTheirRules) {
    // Whether a cut line comes back depends on the command. A pause or a count puts it back in
    // front, so with "a" cut and "b" waiting the answer is "2 waiting"; a skip drops it. After
    // read_newest during "a", with "b", "c" and "d" waiting, the order is "d", "a", "b", "c".
    const Case cases[] = {
        {"lines are read one at a time, in order",
         {line("a"), line("b"), done(), line("c"), done(), done(), done()},
         {"a", "b", "c"}},
        {"a pause cuts the line, which is read again first on resume",
         {line("a"), line("b"), press(PAUSE), done(), line("c"), press(PAUSE), done(), done(),
          done(), done()},
         {"a", "<cut>", "Paused", "Resumed", "a", "b", "c"}},
        {"resuming from the newest line leaves the others unspoken",
         {line("a"), line("b"), press(PAUSE), done(), line("c"), press(PAUSE), done(), done(),
          done()},
         {"a", "<cut>", "Paused", "Resumed", "c"},
         ResumeFrom::newest_line},
        {"answers are given while paused; lines are not",
         {line("a"), press(PAUSE), done(), line("b"), press(ReadingCommand::say_waiting), done(),
          done()},
         {"a", "<cut>", "Paused", "2 waiting"}},
        {"skip cuts the line and the next follows",
         {line("a"), line("b"), press(ReadingCommand::skip), done(), done(),
          press(ReadingCommand::skip)},
         {"a", "<cut>", "Skipped", "b", "Nothing to skip"}},
        {"repeat says the last line again, and restarts the one being spoken",
         {line("a"), done(), press(ReadingCommand::repeat), done(), line("b"), line("c"),
          press(ReadingCommand::repeat), done(), done(), done()},
         {"a", "a", "b", "<cut>", "b", "c"}},
        {"repeat with nothing read yet", {press(ReadingCommand::repeat)}, {"Nothing to repeat"}},
        {"read newest goes ahead of the waiting lines; the cut one follows it",
         {line("a"), line("b"), line("c"), line("d"), press(ReadingCommand::read_newest), done(),
          done(), done(), done(), press(ReadingCommand::read_newest)},
         {"a", "<cut>", "d", "a", "b", "c", "Nothing waiting"}},
        {"the waiting count holds the line it cuts; singular and none",
         {line("a"), line("b"), press(ReadingCommand::say_waiting), done(), done(), done(),
          press(ReadingCommand::say_waiting), done(), line("c"), press(ReadingCommand::say_waiting),
          done(), done(), done()},
         {"a", "<cut>", "2 waiting", "a", "b", "Nothing waiting", "c", "<cut>", "1 waiting", "c"}},
        {"start_stop is the window's",
         {line("a"), press(ReadingCommand::start_stop), done()},
         {"a"}},
        {"removed lines still waiting are not read, by item and by author",
         {line("a", "i1", "UCann"), line("b", "i2", "UCann"), line("c", "i3", "UCbob"),
          line("d", "i4", "UCbob"), removed_item("i3"), removed_author("UCann"), done(), done()},
         {"a", "d"}},
        {"a removed line cannot be repeated",
         {line("a", "i1", "UCann"), done(), removed_author("UCann"), press(ReadingCommand::repeat)},
         {"a", "Nothing to repeat"}},
        {"while speech is silent only the newest line waits",
         {line("a"), line("b"), {Step::silent}, line("c"), line("d"), done(), done()},
         {"a", "d"}},
        {"the screen reader's stop key cuts the line without a word; the next follows",
         {line("a"), line("b"), {Step::hush}, {Step::hush}, line("c"), done()},
         {"a", "<cut>", "b", "<cut>", "c"}},
        {"the stop key with nothing spoken does nothing", {{Step::hush}, line("a")}, {"a"}},
        {"the stop key cuts an answer too",
         {line("a"), done(), press(PAUSE), {Step::hush}},
         {"a", "Paused", "<cut>"}},
        {"a line the screen reader read in the log is not spoken again: cut while spoken, "
         "dropped while waiting (the newest of equal ones), and an unknown one changes nothing",
         {line("a"),
          line("b"),
          line("c"),
          line("c"),
          {Step::read_in_log, "a"},
          {Step::read_in_log, "c"},
          {Step::read_in_log, "zzz"},
          done(),
          done(),
          done()},
         {"a", "<cut>", "b", "c"}},
        {"a stop empties everything and ends the pause",
         {line("a"), line("b"), press(PAUSE), {Step::clear}, line("c")},
         {"a", "<cut>", "Paused", "c"}},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name
        // tells which one failed.
        EXPECT_EQ(play(c), c.heard) << c.name;
    }
}

TEST(ReadingQueueTest, FallingBehindSkipsTheOldLinesButKeepsThoseChosenAndSaysHowMany) {
    const std::optional<std::chrono::seconds> behind = 10s;
    // Ages are taken from when a line was added. In the first case "b", "c" and "d" are 11 s old
    // when "a" ends, over the limit of 10 s, so three are counted; "a" was already out and is not.
    // After a pause of 60 s "b" is still read, since paused time is left out of its age.
    const Case cases[] = {
        {"lines older than the limit are skipped and counted",
         {line("a"), line("b"), line("c"), line("d"), wait(11s), line("e"), done(), done(), done()},
         {"a", "Skipped 3 messages", "e"},
         ResumeFrom::where_paused,
         behind},
        {"one skipped line",
         {line("a"), line("b"), wait(11s), line("c"), done(), done()},
         {"a", "Skipped 1 message", "c"},
         ResumeFrom::where_paused,
         behind},
        {"kept lines survive, in their place",
         {line("a"), line("b"), kept_line("paid"), line("c"), wait(11s), line("d"), done(), done(),
          done(), done()},
         {"a", "Skipped 2 messages", "paid", "d"},
         ResumeFrom::where_paused,
         behind},
        {"lines within the limit are all read",
         {line("a"), line("b"), wait(9s), done(), done()},
         {"a", "b"},
         ResumeFrom::where_paused,
         behind},
        {"the line after the count is read whatever its age, so reading never only counts",
         {line("a"), line("b"), wait(11s), line("c"), done(), wait(11s), done(), done()},
         {"a", "Skipped 1 message", "c"},
         ResumeFrom::where_paused,
         behind},
        {"time paused does not count as falling behind",
         {line("a"), line("b"), press(PAUSE), done(), wait(60s), press(PAUSE), done(), done(),
          done()},
         {"a", "<cut>", "Paused", "Resumed", "a", "b"},
         ResumeFrom::where_paused,
         behind},
        {"without catching up nothing is skipped",
         {line("a"), line("b"), wait(600s), done(), done()},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.heard) << c.name;
    }
}

TEST(ReadingQueueTest, PastTheLimitTheOldestLinesGoAndReadingSaysHowMany) {
    // The first line is out with the speaker while the rest pile up.
    const auto flood = [](std::size_t count) {
        // "first" goes out at once and holds the speaker, so exactly count lines are left waiting,
        // named l0 up to l(count - 1).
        std::vector<Step> steps{line("first")};
        for (std::size_t i = 0; i < count; ++i) {
            steps.push_back(line("l" + std::to_string(i)));
        }
        return steps;
    };
    // Takes both lists by value, so each case extends a flood of its own.
    const auto then = [](std::vector<Step> steps, std::vector<Step> more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    // The expected texts spell out numbers that hold only for a limit of 1000; changing
    // MAX_WAITING means changing "1001 waiting" and "Skipped 1003 messages" too.
    constexpr std::size_t LIMIT = ReadingQueue::MAX_WAITING;
    // With five lines too many, l0 to l4 go and l5 is the next one read. A cut line put back does
    // not push another out: two too many still gives "Skipped 2 messages" after a pause cut
    // "first". In the last case three of the 1003 lines go for room during the flood and the other
    // 1000 by the time "new" is read, all told in one count.
    const Case cases[] = {
        {"the oldest go, and the count comes before the next line",
         then(flood(LIMIT + 5), {done(), done()}),
         {"first", "Skipped 5 messages", "l5"}},
        {"at the limit nothing goes", then(flood(LIMIT), {done()}), {"first", "l0"}},
        // The limit, and the line the count cut, which is put back to be heard.
        {"how many wait stops at the limit",
         then(flood(LIMIT + 1), {press(ReadingCommand::say_waiting)}),
         {"first", "<cut>", "1001 waiting"}},
        {"while paused the limit holds, told on resuming",
         then(flood(LIMIT + 2), {press(PAUSE), done(), press(PAUSE), done()}),
         {"first", "<cut>", "Paused", "Resumed", "Skipped 2 messages"}},
        {"lines dropped for room and lines too old are told as one count",
         then(flood(LIMIT + 3), {wait(11s), line("new"), done(), done()}),
         {"first", "Skipped 1003 messages", "new"},
         ResumeFrom::where_paused,
         10s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.heard) << c.name;
    }
}

}  // namespace
}  // namespace orlune::session
