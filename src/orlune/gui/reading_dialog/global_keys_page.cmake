# The "Global keys" page of the reading options dialog, a library of its own so
# that the dialog and its test link it alone.
orlune_add_library(orlune_gui_global_keys_page
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/global_keys_page.cpp"
  DEPS orlune_wx orlune_key_chord orlune_gui_accessibility orlune_gui_text)
