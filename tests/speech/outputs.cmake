orlune_add_test(speech_outputs_test
  SOURCES speech_outputs_test.cpp
  LIBS orlune_speech
  LABELS unit)

orlune_add_test(speaker_test
  SOURCES speaker_test.cpp
  LIBS orlune_speech
  LABELS unit)
target_compile_options(speaker_test PRIVATE -Wno-missing-field-initializers)

orlune_add_test(speaker_remote_session_test
  SOURCES speaker_remote_session_test.cpp "${PROJECT_SOURCE_DIR}/tests/support/fake_aggregor_process.cpp"
  LIBS orlune_speech orlune_adapters_websocket
  LABELS integration)
target_compile_options(speaker_remote_session_test PRIVATE -Wno-missing-field-initializers)
