#pragma once

// The bindings handed from the UI thread to a listener's thread. Only the
// newest set matters: a set not taken yet is replaced whole. Any thread; the
// caller wakes the listener's thread after put() and stop().

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

class BindingInbox {
public:
    struct Taken {
        bool stopping = false;
        std::optional<std::vector<reading::GlobalKeyBinding>> keys;
    };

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
    Taken take() {
        const std::lock_guard lock(_mutex);
        Taken taken{_stopping, std::move(_keys)};
        _keys.reset();
        return taken;
    }

private:
    std::mutex _mutex;
    bool _stopping = false;
    std::optional<std::vector<reading::GlobalKeyBinding>> _keys;
};

}  // namespace orlune::adapters::global_keys
