# SPDX-License-Identifier: MIT
# The main window and the program's entry.
orlune_add_library(orlune_gui
  SOURCES run.cpp command_line.cpp main_frame.cpp main_frame_voices.cpp session_wiring.cpp button_widths.cpp
  DEPS orlune_wx orlune_gui_text orlune_gui_accessibility orlune_gui_audio_player
       orlune_gui_options_dialog orlune_session orlune_common)
# The version that --version and About give.
target_compile_definitions(orlune_gui PRIVATE ORLUNE_VERSION="${PROJECT_VERSION}")
