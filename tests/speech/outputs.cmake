orlune_add_test(speech_outputs_test
  SOURCES speech_outputs_test.cpp
  LIBS orlune_speech
  LABELS unit)
