// SPDX-License-Identifier: MIT
#pragma once

// The bindings handed from the UI thread to a listener's thread. Only the
// newest set matters: a set not taken yet is replaced whole. Any thread; the
// caller wakes the listener's thread after put() and stop(). The listener's
// thread reads it with take_into().

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "orlune/adapters/global_keys/key_reports.h"
#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

class BindingInbox {
public:
    void put(std::vector<reading::GlobalKeyBinding> keys) {
        const std::lock_guard lock(_mutex);
        _keys = std::move(keys);
    }
    void stop() {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    bool stopping() {
        const std::lock_guard lock(_mutex);
        return _stopping;
    }

    enum class Found { nothing, bindings, stop };
    // Takes what the UI thread left. New bindings are handed to apply(keys),
    // then reported bound, unless the listener stopped meanwhile: nobody waits
    // for that answer then.
    template <typename Apply>
    Found take_into(const KeyReports& reports, Apply&& apply) {
        Taken taken = take();
        if (taken.stopping) {
            return Found::stop;
        }
        if (!taken.keys) {
            return Found::nothing;
        }
        apply(std::move(*taken.keys));
        if (!stopping()) {
            reports.bound();
        }
        return Found::bindings;
    }

private:
    struct Taken {
        bool stopping = false;
        std::optional<std::vector<reading::GlobalKeyBinding>> keys;
    };

    Taken take() {
        const std::lock_guard lock(_mutex);
        Taken taken{_stopping, std::move(_keys)};
        _keys.reset();
        return taken;
    }

    std::mutex _mutex;
    bool _stopping = false;
    std::optional<std::vector<reading::GlobalKeyBinding>> _keys;
};

}  // namespace orlune::adapters::global_keys
