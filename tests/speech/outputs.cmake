orlune_add_test(speech_outputs_test
  SOURCES speech_outputs_test.cpp
  LIBS orlune_speech
  LABELS unit)

orlune_add_test(speaker_test
  SOURCES speaker_test.cpp
  LIBS orlune_speech
  LABELS unit)
target_compile_options(speaker_test PRIVATE -Wno-missing-field-initializers)
