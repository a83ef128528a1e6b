// SPDX-License-Identifier: MIT
#pragma once

// What every global-key listener sends to its owner, posted to the UI thread
// and dropped once the listener has gone: the listener's thread may still post
// while the owner destroys it.

#include <memory>
#include <string>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

class KeyReports {
public:
    KeyReports(reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers);
    // Stops every report, also those already posted. UI thread.
    ~KeyReports();
    KeyReports(const KeyReports&) = delete;
    KeyReports& operator=(const KeyReports&) = delete;

    // Any thread.
    void pressed(reading::ReadingCommand command) const;
    void key_refused(std::string text) const;
    void bound() const;
    // The first call only posts; later calls do nothing. Listener thread.
    void unavailable();

private:
    struct Shared;
    reading::PostToUi _post_to_ui;
    std::shared_ptr<Shared> _shared;
    bool _unavailable_said = false;
};

}  // namespace orlune::adapters::global_keys
