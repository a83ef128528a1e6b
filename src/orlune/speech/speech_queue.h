// SPDX-License-Identifier: MIT
#pragma once

// SpeechQueue: Orlune's own queue of texts for its local output, and the
// speech thread that works it. Texts wait here, in order, and the output is
// handed one at a time, the next once the previous one has ended, so that the
// speech server never holds a backlog of chat in front of the screen reader.
// A text cut off by someone else (the screen reader speaking) goes on from the
// word it was cut in, when the output can tell which (else from its start),
// and only after the screen reader has been quiet a moment: while the user
// moves from control to control, each of the reader's words would otherwise
// cut it again. Every call into an output runs on the speech thread: a speech server
// that hangs holds that thread, never the caller.
//
// A text may carry a token: its end is then told to the owner (spoken to the
// end, skipped, or dropped with nothing to speak with), so that the owner can
// hand over the next one. A text that failed is told at once, as the owner's
// newer text then takes its place. Texts dropped by clear or shut_down are not
// told.
//
// When the output fails or a text never ends, speech counts as not answering:
// the waiting texts give way to the newest one, which is tried again with a
// growing pause, and the handler hears when speech answers again.
//
// Threads: push, post, clear, wait_until_idle and shut_down may be called from
// any thread and only take the queue's lock (no I/O). Jobs and handlers run
// on the speech thread, never under the lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orlune/speech/speech_output_library.h"

namespace orlune::speech {

struct SpeechQueueTimings {
    // How long a wait for a text's end lasts before jobs are looked at again.
    std::chrono::milliseconds end_poll{20};
    // The pause before a text that someone else cut off is handed again.
    std::chrono::milliseconds respeak_delay{300};
    // The silence the output keeps in front of that text once its turn comes
    // (after the screen reader's last word).
    std::chrono::milliseconds resume_quiet{700};
    // How long a text must have been heard before the screen reader's stop
    // key cuts it: a text that begins only as that key silences the reader
    // was not what the user stopped.
    std::chrono::milliseconds heard_before_cut{120};
    // A text not ended after this, plus per_character for each byte, has hung.
    std::chrono::milliseconds end_timeout{10000};
    std::chrono::milliseconds per_character{150};
    // The first and the longest pause before speech that failed is tried again.
    std::chrono::milliseconds first_retry{500};
    std::chrono::milliseconds longest_retry{5000};
};

struct SpeechQueueHandlers {
    // The output to hand the next text to, after whatever the owner checks
    // before each text: null when there is nothing to speak with (the text is
    // dropped), nothing when the output cannot be reached (speech does not
    // answer).
    std::function<std::optional<SpeechOutput*>()> output_for_text;
    // The output failed or hung: the owner lets go of it, and the next text
    // asks for a new one.
    std::function<void()> output_failed;
    // Speech stopped answering (false) or answers again (true).
    std::function<void(bool answering)> answering_changed;
    // A text pushed with a token is done: spoken to its end, skipped, or
    // dropped (nothing to speak with, or given way to a newer text while
    // speech did not answer).
    std::function<void(std::uint64_t token)> text_done;
};

class SpeechQueue {
public:
    using Job = std::function<void()>;

    SpeechQueue(SpeechQueueHandlers handlers, SpeechQueueTimings timings = {});
    // Shuts down as shut_down does.
    ~SpeechQueue();
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Adds a text at the end; with a token, its end is told through
    // text_done. Ignored after shut_down.
    void push(std::string text, std::optional<std::uint64_t> token = std::nullopt);
    // Runs the job on the speech thread before the next text, after the jobs
    // posted earlier. Ignored after shut_down.
    void post(Job job);
    // Speech thread: the output in use was let go of. A text it was speaking
    // is spoken again, from its start, by the next output.
    void output_replaced();
    // Drops the waiting texts; the text being spoken is forgotten (its end is
    // not waited for, it is not spoken again).
    void clear();
    // Cuts the text being spoken, keeping the output, or drops the first
    // waiting text when none is being spoken yet; either is told done. The
    // texts after it follow.
    void skip_current();
    // The screen reader's stop key: cuts the text being spoken, as
    // skip_current does, only when it has been heard for heard_before_cut;
    // true then. A text not yet begun (held back by the speech server behind
    // the screen reader, or still waiting here) is left to be spoken in full.
    bool silence_current();
    // Waits until no job and no text is waiting or being spoken. For tests
    // and the benchmark.
    bool wait_until_idle(std::chrono::milliseconds timeout);
    // Drops the waiting texts and jobs (they would only delay the end), runs
    // `last` on the speech thread, then ends that thread and waits for it; a
    // call in progress there ends within its output's own time-out.
    void shut_down(Job last = {});

private:
    struct Text {
        std::string text;
        std::optional<std::uint64_t> token;
        bool resumed = false;  // the rest of a text cut off by someone else
    };
    struct Speaking {
        std::string text;
        std::optional<std::uint64_t> token;
        std::uint64_t generation = 0;
        SpeechOutput* output = nullptr;
        std::chrono::steady_clock::time_point deadline;
        // When the output first said the text had begun.
        std::optional<std::chrono::steady_clock::time_point> begun_at;
    };
    using Lock = std::unique_lock<std::mutex>;

    void _run();
    // Under the lock, which each of them gives up while it calls out.
    void _speak_front(Lock& lock);
    void _await_end(Lock& lock);
    void _skip(Lock& lock);
    void _failed(Lock& lock, std::optional<Text> text, std::uint64_t generation);
    // Tokens of texts dropped under the lock, told on the speech thread.
    void _drop(Text text);
    void _tell_done(Lock& lock);
    void _answered(Lock& lock);
    void _tell_answering(Lock& lock, bool answering);
    bool _idle_locked() const;

    SpeechQueueHandlers _handlers;
    SpeechQueueTimings _timings;

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Text> _texts;                             // guarded
    std::vector<std::uint64_t> _done;                    // guarded: tokens to tell
    bool _skip_requested = false;                        // guarded: cut the text being spoken
    bool _handing = false;                               // guarded: a text is in output->speak
    std::deque<Job> _jobs;                               // guarded
    std::optional<Speaking> _speaking;                   // guarded
    bool _busy = false;                                  // guarded: a job or a text is in a call
    std::uint64_t _generation = 0;                       // guarded: grows with every clear
    bool _answering = true;                              // guarded
    int _failures = 0;                                   // guarded: failures in a row
    std::chrono::steady_clock::time_point _resume_at{};  // guarded
    bool _stopping = false;                              // guarded
    bool _shut = false;                                  // guarded
    std::thread _thread;
};

}  // namespace orlune::speech
