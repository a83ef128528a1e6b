// SPDX-License-Identifier: MIT
#pragma once

// What a binding means, shared by every listener so that they agree: one key,
// one command (the first named for it); a key refused is reported once, and
// again only once it was taken or left out of a binding in between. Listener
// thread.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orlune/adapters/global_keys/key_reports.h"
#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

// The bindings in the order given (which a desktop may show the user), each
// key once, with the first command named for it.
inline std::vector<reading::GlobalKeyBinding> first_command_per_key(
    std::vector<reading::GlobalKeyBinding> keys) {
    std::set<reading::KeyChord> seen;
    std::erase_if(
        keys, [&](const reading::GlobalKeyBinding& key) { return !seen.insert(key.first).second; });
    return keys;
}

// The keys the system refused whose refusal has been reported.
class RefusedKeys {
public:
    // Forgets the keys `bound` leaves out: bound again, they are reported again.
    void keep_only(const std::vector<reading::GlobalKeyBinding>& bound) {
        std::erase_if(_refused, [&](const reading::KeyChord& chord) {
            return std::none_of(
                bound.begin(), bound.end(),
                [&](const reading::GlobalKeyBinding& key) { return key.first == chord; });
        });
    }
    void taken(const reading::KeyChord& chord) { _refused.erase(chord); }
    // Reports the refusal unless it has been reported already.
    void refuse(const reading::KeyChord& chord, std::string text, const KeyReports& reports) {
        if (_refused.insert(chord).second) {
            reports.key_refused(std::move(text));
        }
    }

private:
    std::set<reading::KeyChord> _refused;
};

// The keys of a listener that takes them from the system one by one (an X11
// grab, a hot key registered): for each key held, what the system gave for it
// (`Hold`) and the command it runs.
template <typename Hold>
class HeldKeys {
public:
    struct Key {
        Hold hold;
        reading::ReadingCommand command;
    };

    // Makes the keys `keys` binds the held ones. A key held and still bound
    // stays held, so that no press slips past while it would be taken again,
    // and runs the command it is bound to now. A key no longer bound is let go
    // with release(hold). A key newly bound is asked of take(chord), which
    // gives its hold, or nothing when the system refused it (having said why
    // through refuse()).
    template <typename Take, typename Release>
    void bind(const std::vector<reading::GlobalKeyBinding>& keys, Take&& take, Release&& release) {
        const std::vector<reading::GlobalKeyBinding> bound = first_command_per_key(keys);
        const std::map<reading::KeyChord, reading::ReadingCommand> wanted(bound.begin(),
                                                                          bound.end());
        for (auto held = _held.begin(); held != _held.end();) {
            if (const auto found = wanted.find(held->first); found != wanted.end()) {
                held->second.command = found->second;
                ++held;
            } else {
                release(held->second.hold);
                held = _held.erase(held);
            }
        }
        _refused.keep_only(bound);
        for (const auto& [chord, command] : wanted) {
            if (_held.contains(chord)) {
                continue;
            }
            if (std::optional<Hold> hold = take(chord)) {
                _held.emplace(chord, Key{std::move(*hold), command});
                _refused.taken(chord);
            }
        }
    }

    void refuse(const reading::KeyChord& chord, std::string text, const KeyReports& reports) {
        _refused.refuse(chord, std::move(text), reports);
    }

    // The command of the key whose hold matches; nothing when none does.
    template <typename Matches>
    std::optional<reading::ReadingCommand> command_where(Matches&& matches) const {
        for (const auto& [chord, key] : _held) {
            if (matches(key.hold)) {
                return key.command;
            }
        }
        return std::nullopt;
    }

    // Lets go of every key; the refusals reported stay reported.
    template <typename Release>
    void release_all(Release&& release) {
        for (const auto& [chord, key] : _held) {
            release(key.hold);
        }
        _held.clear();
    }

    const std::map<reading::KeyChord, Key>& held() const { return _held; }

private:
    std::map<reading::KeyChord, Key> _held;
    RefusedKeys _refused;
};

}  // namespace orlune::adapters::global_keys
