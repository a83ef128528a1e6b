if(TARGET orlune_zavro_client)
  orlune_add_fuzzer(fuzz_zavro_text
    SOURCES zavro_text_fuzz.cpp
    LIBS orlune_zavro_client
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/zavro_text")
  orlune_add_fuzzer(fuzz_zavro_audio
    SOURCES zavro_audio_fuzz.cpp
    LIBS orlune_zavro_client
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/zavro_audio")
endif()
