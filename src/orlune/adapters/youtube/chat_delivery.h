// SPDX-License-Identifier: MIT
#pragma once

// Which chat items of successive responses the reader delivers, and where:
// the backlog from before the reader started and every repeat are dropped; a
// held message's replacement takes the place of its placeholder when both
// came in one response, and comes where it arrives otherwise (also when the
// placeholder is older than the memory); a replacement of an item already
// delivered is not delivered again. Removals pass through as they come. An
// item without a sending time cannot be told from the backlog and is kept.
//
// Threads: one thread at a time (the reader's worker thread).

#include <cstddef>

#include "orlune/adapters/youtube/chat_response.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/common/recent_ids.h"

namespace orlune::adapters::youtube {

class ChatDelivery {
public:
    // Remembers the last `memory` delivered ids. Items sent before
    // `history_cutoff` are the backlog.
    ChatDelivery(std::size_t memory, chat_client::ChatTimePoint history_cutoff)
        : _delivered(memory), _history_cutoff(history_cutoff), _newest(history_cutoff) {}

    // Takes up where an earlier delivery of the same run left off: its
    // delivered ids are remembered, its newest time is the cut-off.
    ChatDelivery(std::size_t memory, const chat_client::ChatResumePoint& resume);

    // The batch of one parsed response, in the response's order. An item the
    // service sent without a time shows `received_at`, when it reached us.
    chat_client::ChatBatch take(ChatResponse response, chat_client::ChatTimePoint received_at);

    // The cut-off or the newest sending time the service gave a delivered
    // item (whichever is later), and the ids remembered.
    chat_client::ChatResumePoint resume_point() const;

private:
    common::RecentIds _delivered;
    chat_client::ChatTimePoint _history_cutoff;
    chat_client::ChatTimePoint _newest;
};

}  // namespace orlune::adapters::youtube
