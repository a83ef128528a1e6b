# SPDX-License-Identifier: MIT
# The main window under a private X display, the start program's exit status,
# and the cost of one log append.
orlune_add_test(main_frame_test
  SOURCES main_frame_test.cpp main_window_support.cpp
          "${PROJECT_SOURCE_DIR}/tests/support/wx_test_main.cpp"
  LIBS orlune_gui
  LABELS gui
  WRAPPER run_gui.sh
  NO_GTEST_MAIN)

# Speech in the main window: the real speaker, remote client and audio
# player, with fakes only at the speech library, WebSocket and sound seams.
orlune_add_test(spoken_chat_test
  SOURCES spoken_chat_test.cpp main_window_support.cpp
          "${PROJECT_SOURCE_DIR}/tests/support/wx_test_main.cpp"
  LIBS orlune_gui
  LABELS gui
  WRAPPER run_gui.sh
  NO_GTEST_MAIN)
target_compile_options(spoken_chat_test PRIVATE -Wno-missing-field-initializers)

# The Options action: the real window, dialog, speaker and audio player,
# with fakes at the speech library, WebSocket and sound seams.
orlune_add_test(options_action_test
  SOURCES options_action_test.cpp main_window_support.cpp
          "${PROJECT_SOURCE_DIR}/tests/support/wx_test_main.cpp"
  LIBS orlune_gui
  LABELS gui
  WRAPPER run_gui.sh
  NO_GTEST_MAIN)

add_executable(main_window_close_probe close_probe.cpp)
target_compile_options(main_window_close_probe PRIVATE ${ORLUNE_WARNINGS})
target_link_libraries(main_window_close_probe PRIVATE orlune_gui)

orlune_add_test(program_exit_test
  SOURCES program_exit_test.cpp
  LIBS Threads::Threads
  LABELS gui
  WRAPPER run_gui.sh
  ENVIRONMENT "ORLUNE_PROGRAM=$<TARGET_FILE:Orlune>"
              "ORLUNE_CLOSE_PROBE=$<TARGET_FILE:main_window_close_probe>")
add_dependencies(program_exit_test Orlune main_window_close_probe)

if(ORLUNE_BUILD_BENCHMARKS)
  # Figures, not limits: chat message to speaker, audio frame to clip start.
  orlune_add_test(spoken_chat_latency_bench
    SOURCES spoken_chat_latency_bench.cpp main_window_support.cpp
          "${PROJECT_SOURCE_DIR}/tests/support/wx_test_main.cpp"
    LIBS orlune_gui orlune_adapters_wiring orlune_adapters_youtube orlune_adapters_sound_output
    LABELS bench
    WRAPPER run_gui.sh
    TIMEOUT 120
    ENVIRONMENT SDL_AUDIODRIVER=dummy
    NO_GTEST_MAIN)

  orlune_add_test(log_append_bench
    SOURCES log_append_bench.cpp main_window_support.cpp
    LIBS orlune_gui benchmark::benchmark
    LABELS bench
    WRAPPER run_gui.sh
    NO_GTEST_MAIN)
endif()

# The Reading button, the reading keys (pressed through GTK) and the box of a
# failed save, with a recorder at the reading controls.
orlune_add_test(main_frame_reading_test
  SOURCES main_frame_reading_test.cpp main_window_support.cpp gtk_keys.cpp
          "${PROJECT_SOURCE_DIR}/tests/support/wx_test_main.cpp"
  LIBS orlune_gui
  LABELS gui
  WRAPPER run_gui.sh
  NO_GTEST_MAIN)

# The program starts while its saved speech settings are still being read.
orlune_add_test(startup_settings_test
  SOURCES startup_settings_probe.cpp
  LIBS orlune_gui
  LABELS gui
  WRAPPER run_gui.sh
  NO_GTEST_MAIN)
