// SPDX-License-Identifier: MIT
#include "orlune/session/voice_lister.h"

#include <utility>

namespace orlune::session {

// Callbacks gather in _waiting under _mutex; the thread started here takes the whole list at once
// and gives each callback the same catalogue. The thread uses the other members from its first
// moment, so _thread must stay the last member declared.
VoiceLister::VoiceLister(std::shared_ptr<speech::SpeechOutputLibrary> library)
    : _library(std::move(library)), _thread([this](std::stop_token stop) { _run(stop); }) {}

VoiceLister::~VoiceLister() {
    _thread.request_stop();
    _thread.join();
    // After the join no other thread touches the list, so it is read without the lock.
    for (auto& answer : _waiting) {
        answer(speech::OutputError{"Orlune is closing"});
    }
}

void VoiceLister::ask(speech::LocalVoiceCatalogueCallback answer) {
    std::lock_guard lock(_mutex);
    _waiting.push_back(std::move(answer));
    _asked.notify_all();
}

void VoiceLister::_run(std::stop_token stop) {
    for (;;) {
        std::vector<speech::LocalVoiceCatalogueCallback> answers;
        {
            std::unique_lock lock(_mutex);
            if (!_asked.wait(lock, stop, [this] { return !_waiting.empty(); })) {
                return;  // stopped
            }
            // Taken under the lock but answered outside it, so ask never waits for a catalogue.
            answers.swap(_waiting);
        }
        const auto catalogue = _library->local_voice_catalogue(stop);
        for (auto& answer : answers) {
            answer(catalogue);
        }
        if (stop.stop_requested()) {
            return;
        }
    }
}

}  // namespace orlune::session
