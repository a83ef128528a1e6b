orlune_add_test(speech_settings_test
  SOURCES speech_settings_test.cpp settings_file_test.cpp
  LIBS orlune_speech_settings
  LABELS unit)
# The tests name only the fields that differ from the defaults (designated
# initializers); g++ 12 warns about the others even though they have defaults.
target_compile_options(speech_settings_test PRIVATE -Wno-missing-field-initializers)
