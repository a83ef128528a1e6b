# The "Voice" page of the reading options: Orlune's own voice on the local
# speech server (Linux). Included from the gui folder, so that the reading
# dialog's own build file stays the dialog's.
orlune_add_library(orlune_gui_voice_page
  SOURCES reading_dialog/voice_page.cpp
  DEPS orlune_wx orlune_reading orlune_speech orlune_gui_accessibility orlune_gui_text)
