# The main window, the program's entry and their helpers. They need the chat
# client; without it the application is not built.
if(TARGET orlune_chat_client)
  set(orlune_gui_deps orlune_wx orlune_gui_text orlune_gui_options_dialog orlune_chat_client orlune_speech
      orlune_adapters_wiring orlune_common)
  foreach(optional orlune_gui_accessibility orlune_gui_audio_player)
    if(TARGET ${optional})
      list(APPEND orlune_gui_deps ${optional})
    endif()
  endforeach()
  orlune_add_library(orlune_gui
    SOURCES run.cpp main_frame.cpp main_frame_speech.cpp button_widths.cpp
    DEPS ${orlune_gui_deps})
endif()
