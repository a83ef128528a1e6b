#pragma once

// The chat worker follows the live chat of one stream on a background thread
// and reports everything as WorkerEvent records in a queue that the main
// window drains. It never touches the user interface.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::chat_client {

enum class WorkerEventKind { status, message, error, stopped };

// An immutable record from the worker to the main window.
struct WorkerEvent {
    WorkerEventKind kind = WorkerEventKind::status;
    std::string text;
    bool speak = false;
    // The text to speak; when empty, `text` is spoken.
    std::string speech_text;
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
    std::unique_ptr<State> state_;
};

// The worker's waits. Production values by default; tests inject shorter ones.
struct ChatWorkerTimings {
    std::chrono::milliseconds poll_interval{200};
    std::chrono::milliseconds reconnect_delay{10'000};
    std::chrono::milliseconds stop_wait_step{100};
};

class ChatWorker {
public:
    // Stores the arguments; no thread runs yet. An empty factory means the
    // live-chat reader is unavailable. UI thread.
    ChatWorker(std::string video_id, std::shared_ptr<ChatEventQueue> event_queue,
               LiveChatReaderFactory reader_factory, ChatWorkerTimings timings = {});
    ~ChatWorker();
    ChatWorker(const ChatWorker&) = delete;
    ChatWorker& operator=(const ChatWorker&) = delete;

    // Starts the background thread; called once. The thread is detached: it
    // holds what it needs and may outlive this object. UI thread.
    void start();

    // Asks the worker to stop and terminates the current reader; never waits.
    // Any thread, any number of times.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orlune::chat_client
