// SPDX-License-Identifier: MIT
#include "orlune/adapters/global_keys/key_reports.h"

#include <utility>

namespace orlune::adapters::global_keys {

// Read and written on the UI thread only: the posted calls run there, and so
// does the destructor that ends them.
struct KeyReports::Shared {
    reading::GlobalKeyHandlers handlers;
    // Outlives the KeyReports object, since each posted call holds its own share of this struct
    // and can still read the flag after the destructor has run.
    bool alive = true;
};

KeyReports::KeyReports(reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers)
    : _post_to_ui(std::move(post_to_ui)),
      _shared(std::make_shared<Shared>(Shared{std::move(handlers), true})) {}

KeyReports::~KeyReports() {
    // Only the flag changes here; the handlers stay in memory until the last posted call lets go
    // of its share.
    _shared->alive = false;
}

void KeyReports::pressed(reading::ReadingCommand command) const {
    // Captures the shared state and not `this`, which may be destroyed before the call runs. A
    // handler left empty is skipped.
    _post_to_ui([shared = _shared, command] {
        if (shared->alive && shared->handlers.pressed) {
            shared->handlers.pressed(command);
        }
    });
}

void KeyReports::key_refused(std::string text) const {
    // The text moves into the posted call, which runs after this function's own parameter may be
    // gone.
    _post_to_ui([shared = _shared, text = std::move(text)] {
        if (shared->alive && shared->handlers.key_refused) {
            shared->handlers.key_refused(text);
        }
    });
}

void KeyReports::bound() const {
    _post_to_ui([shared = _shared] {
        if (shared->alive && shared->handlers.bound) {
            shared->handlers.bound();
        }
    });
}

void KeyReports::unavailable() {
    if (_unavailable_said) {
        return;
    }
    // A plain bool without a lock, which is why this method, unlike the const ones, is bound to
    // one thread.
    _unavailable_said = true;
    _post_to_ui([shared = _shared] {
        if (shared->alive && shared->handlers.unavailable) {
            shared->handlers.unavailable(std::string(reading::GLOBAL_KEYS_UNAVAILABLE_TEXT));
        }
    });
}

}  // namespace orlune::adapters::global_keys
