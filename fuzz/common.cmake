if(TARGET orlune_common)
  orlune_add_fuzzer(fuzz_uri
    SOURCES uri_fuzz.cpp
    LIBS orlune_common
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/uri")
endif()
