// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/chat_delivery.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlune::adapters::youtube {

// The earlier run's newest time becomes both the cut-off and the starting `_newest`. The ids are
// needed as well, because an item sent exactly at the cut-off passes the time test in take() and
// only its id shows it as a repeat.
ChatDelivery::ChatDelivery(std::size_t memory, const chat_client::ChatResumePoint& resume)
    : ChatDelivery(memory, resume.after) {
    for (const std::string& id : resume.delivered_ids) {
        _delivered.insert(id);
    }
}

chat_client::ChatResumePoint ChatDelivery::resume_point() const {
    return {_newest, _delivered.ids()};
}

chat_client::ChatBatch ChatDelivery::take(ChatResponse response,
                                          chat_client::ChatTimePoint received_at) {
    using Role = ParsedChatItem::Role;
    // One place per delivered line; a placeholder keeps an empty place that
    // its replacement in the same response fills.
    std::vector<std::optional<chat_client::ChatMessage>> places;
    // Maps a placeholder's key to its index in `places`. It lives for one call, so a replacement
    // arriving in a later response is appended instead.
    std::unordered_map<std::string, std::size_t> held;
    for (ParsedChatItem& entry : response.items) {
        auto& sent_at = entry.message.sent_at;
        // Strictly earlier, so items at the cut-off itself are left to the id check. The cut-off
        // stays fixed while `_newest` advances, so a late item older than the newest one is still
        // delivered.
        if (sent_at && *sent_at < _history_cutoff) {
            continue;
        }
        // Only the service's own times move the resume point: `received_at`
        // is our clock, which may be off.
        const std::optional<chat_client::ChatTimePoint> service_time = sent_at;
        if (!sent_at) {
            sent_at = received_at;
        }
        bool delivered = false;
        switch (entry.role) {
            case Role::chat_line:
                if (_delivered.insert(entry.key)) {
                    places.emplace_back(std::move(entry.message));
                    delivered = true;
                }
                break;
            case Role::placeholder:
                // The key is not marked as delivered here, or the replacement would later be
                // dropped as a repeat.
                if (!_delivered.contains(entry.key)) {
                    held[entry.key] = places.size();
                    places.emplace_back();
                }
                break;
            case Role::replacement: {
                // The target is tested first, so a refused replacement leaves its own key
                // unrecorded. Once accepted, both ids are recorded, which drops later copies of
                // the original as well as further replacements of it.
                if (_delivered.contains(entry.target_id) || !_delivered.insert(entry.key)) {
                    break;  // shown already, as itself or as an earlier replacement
                }
                _delivered.insert(entry.target_id);
                const auto place = held.find(entry.target_id);
                // With line A, placeholder P, line B and then R replacing P, held[P] is 1 and R
                // fills places[1], giving A, R, B. A place already filled is not overwritten; the
                // message goes to the end.
                if (place != held.end() && !places[place->second]) {
                    places[place->second] = std::move(entry.message);
                } else {
                    places.emplace_back(std::move(entry.message));
                }
                delivered = true;
                break;
            }
        }
        // Repeats and placeholders don't advance the resume point; a held message counts only once
        // its replacement is delivered.
        if (delivered && service_time && *service_time > _newest) {
            _newest = *service_time;
        }
    }
    chat_client::ChatBatch batch;
    batch.messages.reserve(places.size());
    for (auto& place : places) {
        // Places whose placeholder got no replacement in this response are still empty and are
        // left out.
        if (place) {
            batch.messages.push_back(std::move(*place));
        }
    }
    batch.removals = std::move(response.removals);
    return batch;
}

}  // namespace orlune::adapters::youtube
