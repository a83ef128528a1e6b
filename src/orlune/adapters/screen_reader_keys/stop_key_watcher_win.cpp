#include <string>
#include <utility>

#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"

// Windows does not watch the screen reader's stop key yet: a low-level
// keyboard hook on a thread of its own would see it without delaying anyone's
// keys. Until then the watcher only says so.

namespace orlune::adapters::screen_reader_keys {

namespace {

struct Shared {
    StopKeyCallbacks callbacks;
};

class AbsentStopKeyWatcher final : public StopKeyWatcher {
public:
    AbsentStopKeyWatcher(StopKeyCallbacks callbacks, const PostToUi& post_to_ui)
        : _shared(std::make_shared<Shared>(Shared{std::move(callbacks)})) {
        if (!post_to_ui) {
            return;
        }
        post_to_ui([weak = std::weak_ptr<Shared>(_shared)] {
            const auto shared = weak.lock();
            if (shared && shared->callbacks.unavailable) {
                shared->callbacks.unavailable(
                    "Tapping Control does not stop chat speech on this system yet.");
            }
        });
    }
    void close() override { _shared.reset(); }

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace

std::unique_ptr<StopKeyWatcher> make_stop_key_watcher(StopKeyCallbacks callbacks,
                                                      PostToUi post_to_ui) {
    return std::make_unique<AbsentStopKeyWatcher>(std::move(callbacks), post_to_ui);
}

}  // namespace orlune::adapters::screen_reader_keys
