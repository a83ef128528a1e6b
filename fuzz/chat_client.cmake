if(TARGET orlune_chat_client)
  orlune_add_fuzzer(fuzz_stream_links
    SOURCES stream_links_fuzz.cpp
    LIBS orlune_chat_client
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/stream_links")
endif()
