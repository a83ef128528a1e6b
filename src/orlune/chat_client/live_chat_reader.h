// SPDX-License-Identifier: MIT
#pragma once

// The port to the live-chat reader: the outside component that reaches the
// video service and delivers the chat of one stream in batches. The chat
// worker is its only caller; each site's adapter (YouTube, Twitch) implements
// it, tests script it.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/chat_client/chat_message.h"
#include "orlune/chat_client/stream_links.h"

namespace orlune::chat_client {

// Chat items taken out of the chat: one item, or every item of one author
// (a ban or a time-out). Exactly one of the two ids is set.
struct ChatRemoval {
    std::string item_id{};
    std::string author_channel_id{};
};

// What one `get` returns: the messages that arrived since the previous call,
// in chat order, each delivered once; then the removals that arrived with
// them, in order. A removal names an item delivered before, in this batch or
// never (it was held back or came before the reader started).
struct ChatBatch {
    std::vector<ChatMessage> messages{};
    std::vector<ChatRemoval> removals{};
};

// Where a reconnection takes up the chat of a run: items sent before `after`
// (the newest sending time delivered so far) and items among `delivered_ids`
// (the last ones delivered, oldest first) were seen already; every other item
// is new, also one sent while no reader was connected.
struct ChatResumePoint {
    ChatTimePoint after{};
    std::vector<std::string> delivered_ids{};
};

// What a reader follows, as the service names it; each member may be empty.
struct FollowedStream {
    std::string video_id{};  // the stream found for a channel, or the one asked for
    std::string title{};
    std::string channel{};
};

// Thrown by a reader factory for a channel that has no live stream now;
// what() is the line the user hears ("Waiting for <channel> to go live",
// with the scheduled time when the service gives one).
class StreamNotLive : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by a reader factory for a stream that has ended; what() describes it.
class StreamEnded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reader for the live chat of one stream. Failures are thrown as exceptions
// whose what() is a user-facing description.
class LiveChatReader {
public:
    virtual ~LiveChatReader() = default;

    // True while the chat connection can still deliver items. Worker thread.
    virtual bool is_alive() = 0;

    // The next batch. May throw. A pending call returns or throws soon after
    // terminate() is called from another thread. Worker thread.
    virtual ChatBatch get() = 0;

    // How far this reader has delivered the chat, for the run's next
    // connection; nothing when the reader cannot tell. Worker thread.
    virtual std::optional<ChatResumePoint> resume_point() const { return std::nullopt; }

    // Makes a reader of a reconnection deliver every item after `point`
    // instead of skipping the chat's backlog as a run's first connection
    // does. Called before the first get. Worker thread.
    virtual void resume_from(const ChatResumePoint& point) { (void)point; }

    // The stream this reader follows. Worker thread.
    virtual FollowedStream followed() const { return {}; }

    // True when the reader is no longer alive because the stream ended (the
    // service closed its chat), not because the connection failed. Worker
    // thread.
    virtual bool stream_ended() const { return false; }

    // Ends the reader and releases its resources. Safe from any thread, more
    // than once, and concurrently with get(); may throw (callers ignore it).
    virtual void terminate() = 0;
};

// Creates a reader for a stream, or throws with a user-facing description.
// The reader never installs signal handlers. An empty factory means the
// live-chat reader is not available in this build.
using LiveChatReaderFactory =
    std::function<std::shared_ptr<LiveChatReader>(const StreamLink& stream)>;

}  // namespace orlune::chat_client
