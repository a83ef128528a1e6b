// SPDX-License-Identifier: MIT
#include "orlune/common/device_names.h"

#include <gtest/gtest.h>

namespace orlune::common {
namespace {

using Names = std::vector<std::string>;

TEST(DeviceNames, KeyKeepsLowerCaseLettersAndDigits) {
    EXPECT_EQ(device_name_key("Speakers (USB Audio)"), "speakersusbaudio");
    EXPECT_EQ(device_name_key("HDMI 2 - Output"), "hdmi2output");
    EXPECT_EQ(device_name_key("--()--"), "");
    EXPECT_EQ(device_name_key("Haut-parleurs \xC3\x89xterne \xE2\x80\x93 1"),
              "hautparleurs\xC3\xA9xterne1");
}

TEST(DeviceNames, NormalizingTrimsDropsEmptyAndRepeatedKeysInFirstSeenOrder) {
    const Names raw = {" Speakers ", "", "   ", "speakers!", "Headphones", "SPEAKERS", "Line 1"};
    EXPECT_EQ(normalize_device_names(raw), (Names{"Speakers", "Headphones", "Line 1"}));
}

TEST(DeviceNames, MatchingTakesTheFirstNameThatFitsByNameOrKey) {
    struct Case {
        Names names;
        std::string wanted;
        std::optional<std::size_t> match;
    };
    const Case cases[] = {
        {{"Speakers (USB Audio)", "Headphones"}, "Headphones", 1},
        {{"Speakers (USB Audio)", "Headphones"}, "speakers usb audio", 0},
        {{"Speakers (USB Audio)", "Headphones"}, "USB", 0},  // key contains wanted
        {{"Speakers (USB Audio)", "Headphones"}, "My Headphones Pro", 1},
        {{"Speakers (USB Audio)", "Headphones"}, "Monitor Speaker", std::nullopt},
        {{"Speakers", "Headphones"}, "Speakers (USB Audio)", 0},  // wanted contains key
        {{"Speakers", "Headphones"}, "  Headphones  ", 1},
        {{"Speakers", "Headphones"}, "Monitor", std::nullopt},
        {{"Speakers", "Headphones"}, "   ", std::nullopt},
        {{}, "Speakers", std::nullopt},
        {{"---", "Speakers"}, "Speakers", 1},  // empty key never a substring
        {{"Speakers", "---"}, "---", 1},       // but an exact name still matches
        {{"Speakers", "Headphones"}, "!!!", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_device_name(c.names, c.wanted), c.match) << c.wanted;
    }
}

}  // namespace
}  // namespace orlune::common
