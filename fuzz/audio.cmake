if(TARGET orlune_audio)
  orlune_add_fuzzer(fuzz_wav_header
    SOURCES wav_header_fuzz.cpp
    LIBS orlune_audio
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/wav_header")
endif()
