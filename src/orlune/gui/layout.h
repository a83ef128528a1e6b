// SPDX-License-Identifier: MIT
#pragma once

// The layout measures the program's windows share, in pixels.

namespace orlune::gui {

inline constexpr int SECTION_PADDING = 8;
inline constexpr int SECTION_GAP = 12;
inline constexpr int DIALOG_CONTROL_WIDTH = 420;
inline constexpr int FRAME_CONTROL_WIDTH = 520;
// The main window widens its wide controls to at least 600 pixels.
inline constexpr int WIDE_CONTROL_WIDTH = FRAME_CONTROL_WIDTH > 600 ? FRAME_CONTROL_WIDTH : 600;

}  // namespace orlune::gui
