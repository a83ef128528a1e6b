if(TARGET orlune_speech_settings)
  orlune_add_fuzzer(fuzz_settings_file
    SOURCES settings_file_fuzz.cpp
    LIBS orlune_speech_settings
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/settings")
endif()
