if(TARGET orlune_adapters_youtube)
  orlune_add_fuzzer(fuzz_watch_page
    SOURCES watch_page_fuzz.cpp
    LIBS orlune_adapters_youtube
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/watch_page")
  orlune_add_fuzzer(fuzz_chat_response
    SOURCES chat_response_fuzz.cpp
    LIBS orlune_adapters_youtube
    SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/chat_response")
endif()
