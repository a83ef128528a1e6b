// SPDX-License-Identifier: MIT
#pragma once

// The chat worker follows the live chat of one stream on a thread of its own
// and reports everything as WorkerEvent records in a queue that the program
// drains. It never touches the user interface.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "orlune/chat_client/chat_message.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/chat_client/stream_links.h"

namespace orlune::chat_client {

// status: a change of connection state, never shown; message: a line for the
// log (spoken when `speak` is set); error: the reader is unavailable;
// stopped: always the worker's last event; removal: chat items were taken
// out of the chat (nothing to show; whoever runs the chat decides); state:
// what the worker is doing changed in a way the user must hear (the stream
// it reads, a wait for a channel, a lost or restored connection, an ended
// stream): `text` for the log, `speech_text` (or `text`) said ahead of the
// chat. Each state is told once, however often the worker passes through it.
enum class WorkerEventKind { status, message, error, stopped, removal, state };

// An immutable record from the worker to the main window.
struct WorkerEvent {
    WorkerEventKind kind = WorkerEventKind::status;
    std::string text{};
    bool speak = false;
    // The text to speak; when empty, `text` is spoken.
    std::string speech_text{};
    // A chat item's message: the item's id and its author's channel id, each
    // empty when the service gave none. A removal: the removed item's id, or
    // the channel id of the author whose items are all removed.
    std::string item_id{};
    std::string author_channel_id{};
    // A chat item's message as the reader delivered it, for whoever decides
    // what to read (kind, author, amount); none for every other event.
    std::optional<ChatMessage> chat_message{};
};

// Thread-safe, unbounded FIFO shared by the main window (takes) and the worker
// (puts). Shared ownership: it lives until both have let go of it.
class ChatEventQueue {
public:
    ChatEventQueue();
    ~ChatEventQueue();
    ChatEventQueue(const ChatEventQueue&) = delete;
    ChatEventQueue& operator=(const ChatEventQueue&) = delete;

    // Any thread.
    void put(WorkerEvent event);
    // The oldest event, or nothing when empty; never waits. Any thread.
    std::optional<WorkerEvent> try_take();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The pause after each batch, in seconds.
inline constexpr double POLL_INTERVAL_SECONDS = 0.2;
// The wait before every new connection attempt, in seconds; also the number
// shown in the reconnection notices.
inline constexpr int RECONNECT_DELAY_SECONDS = 10;
// The step of the stop-aware wait, in seconds.
inline constexpr double STOP_WAIT_STEP_SECONDS = 0.1;
// The wait between two looks at a followed channel that is not live.
inline constexpr int LIVE_CHECK_SECONDS = 30;

// The text of the "error" event when the live-chat reader is unavailable.
inline constexpr std::string_view READER_UNAVAILABLE_TEXT =
    "The live-chat reader package is not installed. Install Orlune's dependencies first.";

// The worker's waits. Production values by default; tests inject shorter ones.
struct ChatWorkerTimings {
    std::chrono::milliseconds poll_interval{static_cast<long>(POLL_INTERVAL_SECONDS * 1000)};
    std::chrono::milliseconds reconnect_delay{RECONNECT_DELAY_SECONDS * 1000};
    std::chrono::milliseconds stop_wait_step{static_cast<long>(STOP_WAIT_STEP_SECONDS * 1000)};
    // How often a followed channel that is not live is looked at again: one
    // page request each time, so twice a minute is polite and still starts
    // reading soon after the stream begins.
    std::chrono::milliseconds live_check_interval{LIVE_CHECK_SECONDS * 1000};
};

// How long the destructor waits for the thread to end.
inline constexpr std::chrono::milliseconds WORKER_JOIN_BOUND{1000};

// Follows one stream's chat on a thread of its own, which only puts events
// into the queue and never touches the user interface.
// Events: status "Connecting to livestream chat...", status "Connected. ..."
// or "Reconnected. ...", one message per chat item (speak set, speech_text
// without the time, item and author ids), one removal per removal of the
// batch after its messages, "[System] " notices with their statuses on a lost
// connection or a reader error, status "Stopped." after a stop, and "stopped"
// always last. With no reader factory: "error" then "stopped". Each
// reconnection's reader is given the resume point of the connection before
// (LiveChatReader::resume_from), so that only a run's first connection skips
// the chat's backlog and nothing sent while reconnecting is lost or repeated.
//
// What the user hears ("state" events, each once per change): "Reading the
// chat of <title>" on the first connection to a stream; the first failure
// of a series ("Chat connection lost..." or "Chat reader error: ..."), and
// "Chat connection is back" once a reader answers again (the failures in
// between give their statuses only); "Waiting for <channel> to go live" when
// the factory finds no live stream (StreamNotLive), looked at again every
// live_check_interval; "The stream has ended" when, after the reader's
// chat was closed by the service (stream_ended), the next look finds the
// stream over (StreamEnded, StreamNotLive or another stream of the channel;
// the same stream still live is a silent reconnection): a followed channel
// then waits for its next stream, a single stream ends the run.
//
// Threads. The owner (the UI thread in the program) calls the constructor,
// start, join_for and the destructor; stop may be called from any thread. The
// worker owns its thread and joins it: stop never waits (it asks and
// terminates the current reader, which makes a pending get return soon);
// join_for waits at most its bound; the destructor stops and joins within
// WORKER_JOIN_BOUND. Only a thread stuck in a reader that ignores terminate
// (or in a reader factory, which nothing can interrupt) outlives that bound:
// it is then let go (detached), and as it holds the queue and its own state
// by shared ownership, nothing it touches dangles; it ends on its own once
// the reader returns, without a further event after "stopped".
class ChatWorker {
public:
    // Stores the arguments; no thread runs yet. Each connection asks the
    // factory for a reader of `stream`; an empty factory means the live-chat
    // reader is unavailable. Owner thread.
    ChatWorker(StreamLink stream, std::shared_ptr<ChatEventQueue> event_queue,
               LiveChatReaderFactory reader_factory, ChatWorkerTimings timings = {});
    // Stops, then joins within WORKER_JOIN_BOUND or lets the thread go. Owner thread.
    ~ChatWorker();
    ChatWorker(const ChatWorker&) = delete;
    ChatWorker& operator=(const ChatWorker&) = delete;

    // Starts the thread, which executes run(); later calls do nothing. Owner thread.
    void start();

    // The thread body: returns after the "stopped" event. start() runs it on
    // the worker's thread; tests may call it on their own thread instead.
    void run();

    // Asks the worker to stop and terminates the current reader; never waits.
    // Any thread, any number of times.
    void stop();

    // Waits until the thread has ended, at most `bound`, and joins it. True
    // when no thread runs any more (also when none was started). Owner thread.
    bool join_for(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> _state;
    std::thread _thread;
};

}  // namespace orlune::chat_client
