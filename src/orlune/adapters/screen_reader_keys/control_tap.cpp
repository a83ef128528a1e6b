// SPDX-License-Identifier: MIT
#include "orlune/adapters/screen_reader_keys/control_tap.h"

namespace orlune::adapters::screen_reader_keys {

bool ControlTapDetector::feed(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::key_press:
            if (_held.count(event.code) > 0) {
                return false;  // auto-repeat of a key already down
            }
            if (event.control && _held.empty()) {
                _pending = event.code;
            } else {
                _pending.reset();
            }
            _held.insert(event.code);
            return false;
        case InputKind::key_release: {
            // A release of a key never seen pressed (it was down before we
            // started watching) means another key took part.
            const bool was_held = _held.erase(event.code) > 0;
            if (_pending == event.code && was_held && _held.empty()) {
                _pending.reset();
                return true;
            }
            _pending.reset();
            return false;
        }
        case InputKind::button_press:
            _pending.reset();
            return false;
    }
    return false;
}

}  // namespace orlune::adapters::screen_reader_keys
