// SPDX-License-Identifier: MIT
#pragma once

// Rules for naming audio output devices, shared by the speech outputs, the
// audio player and the options dialog, so that all three agree on which
// listed device a stored name means.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::common {

// The name that stands for the system's default output device.
inline constexpr std::string_view DEFAULT_OUTPUT_DEVICE = "Default";

// The device-name key: the name lower-cased, keeping only its letters and
// digits ("Speakers (USB Audio)" gives "speakersusbaudio"). ASCII letters are
// lower-cased; characters outside ASCII count as letters and are kept, except
// Latin-1 signs and the general punctuation, symbol and CJK punctuation blocks.
std::string device_name_key(std::string_view name);

// The raw list trimmed, without empty names and without every name whose key
// was already seen, in first-seen order.
std::vector<std::string> normalize_device_names(const std::vector<std::string>& names);

// The position of the listed name that a wanted name means: the first whose
// name equals the wanted name (both trimmed), or whose key equals the wanted
// key, or whose key contains the wanted key or is contained in it. Nothing
// matches an empty wanted name or an empty list. An empty key (a name of
// punctuation only) takes part only in the exact name comparison: as a
// substring it would match every name.
std::optional<std::size_t> match_device_name(const std::vector<std::string>& names,
                                             std::string_view wanted);

}  // namespace orlune::common
