// SPDX-License-Identifier: MIT
#pragma once

// Asks the local speech server what it offers, on a thread of its own, one
// catalogue at a time. Requests that come while one is asked for wait
// together and are answered by the next catalogue: each opening of the
// reading options asks, and a server slow to list must not build up a queue
// of lists that closing would have to wait through. Destroying the lister
// stops the catalogue being asked for (within the connection's stop poll,
// whatever the server does) and answers whoever still waits.
//
// Threads: ask and the destructor on the owner's thread; the answers come on
// the lister's thread (or the owner's, from the destructor).

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "orlune/speech/speaker.h"
#include "orlune/speech/speech_output_library.h"

namespace orlune::session {

class VoiceLister {
public:
    explicit VoiceLister(std::shared_ptr<speech::SpeechOutputLibrary> library);
    ~VoiceLister();
    VoiceLister(const VoiceLister&) = delete;
    VoiceLister& operator=(const VoiceLister&) = delete;

    void ask(speech::LocalVoiceCatalogueCallback answer);

private:
    void _run(std::stop_token stop);

    const std::shared_ptr<speech::SpeechOutputLibrary> _library;
    std::mutex _mutex;
    std::condition_variable_any _asked;
    std::vector<speech::LocalVoiceCatalogueCallback> _waiting;  // guarded
    std::jthread _thread;
};

}  // namespace orlune::session
