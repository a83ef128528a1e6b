# The speech output port, the output factory and the speaker.
orlune_add_library(orlune_speech
  SOURCES speech_output_library.cpp speech_outputs.cpp speech_queue.cpp speaker.cpp
  DEPS orlune_speech_settings orlune_zavro_client orlune_common)
