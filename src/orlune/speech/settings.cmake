# The settings record, its reading rules and the settings file.
orlune_add_library(orlune_speech_settings
  SOURCES speech_settings.cpp settings_file.cpp settings_files.cpp
  DEPS orlune_common)
