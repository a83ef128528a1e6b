// SPDX-License-Identifier: MIT
#include "orlune/adapters/screen_reader_keys/control_tap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orlune::adapters::screen_reader_keys {
namespace {

// One event per word: a key letter and + (press) or - (release), or B for a
// pointer button. L and R are the Control keys; s is Shift, c and a letters.
std::vector<InputEvent> events(const std::string& script) {
    std::vector<InputEvent> out;
    std::istringstream words(script);
    for (std::string word; words >> word;) {
        if (word == "B") {
            out.push_back({InputKind::button_press, 1, false});
            continue;
        }
        const char key = word[0];
        out.push_back({word[1] == '+' ? InputKind::key_press : InputKind::key_release,
                       static_cast<unsigned>(key), key == 'L' || key == 'R'});
    }
    return out;
}

TEST(ControlTapDetector, OnlyAControlKeyPressedAndReleasedAloneIsATap) {
    struct Case {
        const char* script;
        const char* taps;  // per event: T where it completes a tap
    };
    const Case cases[] = {
        {"L+ L-", ".T"},
        {"R+ R-", ".T"},
        {"L+ L+ L+ L-", "...T"},  // auto-repeat while held
        {"L+ L- L+ L-", ".T.T"},
        // Control as a modifier, in every order of release.
        {"L+ c+ c- L-", "...."},
        {"L+ c+ L- c-", "...."},
        {"s+ L+ L- s-", "...."},
        {"L+ s+ s- L-", "...."},
        {"a+ L+ a- L-", "...."},
        {"L+ R+ R- L-", "...."},
        {"L+ B L-", "..."},  // Control+click, Control+wheel
        // Shift alone is no tap.
        {"s+ s-", ".."},
        // A chord spoils only itself: the next tap counts.
        {"L+ c+ c- L- L+ L-", ".....T"},
        // A key that went down before the watch began, released while
        // Control is down, took part; released before, it did not.
        {"L+ a- L-", "..."},
        {"a- L+ L-", "..T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ControlTapDetector detector;
        std::string taps;
        for (const InputEvent& event : events(c.script)) {
            taps += detector.feed(event) ? 'T' : '.';
        }
        EXPECT_EQ(taps, c.taps);
    }
}

}  // namespace
}  // namespace orlune::adapters::screen_reader_keys
