// SPDX-License-Identifier: MIT
#pragma once

// The tests' reach into the reading queue: which turn is out with the speaker.

#include <cstdint>
#include <optional>

#include "orlune/session/reading_queue.h"

namespace orlune::session {

struct ReadingQueueTestAccess {
    static std::optional<std::uint64_t> turn_out(const ReadingQueue& queue) {
        return queue.turn_out();
    }
};

}  // namespace orlune::session
