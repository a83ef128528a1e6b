# The settings record, its reading rules and the settings file.
find_package(simdjson REQUIRED)
orlune_add_library(orlune_speech_settings
  SOURCES speech_settings.cpp settings_file.cpp settings_files.cpp settings_json.cpp
  DEPS orlune_common
  PRIVATE_DEPS simdjson::simdjson)
