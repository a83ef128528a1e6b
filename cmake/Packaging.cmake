# Installation layout and the Debian package.
include(GNUInstallDirs)

if(ORLUNE_BUILD_GUI AND UNIX AND NOT APPLE)
  install(FILES "${PROJECT_SOURCE_DIR}/data/orlune.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endif()

set(CPACK_PACKAGE_NAME orlune)
set(CPACK_PACKAGE_VENDOR "Orlune")
set(CPACK_PACKAGE_CONTACT "Orlune developers <orlune@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads the live chat of a YouTube stream aloud")
set(CPACK_PACKAGE_DESCRIPTION
    "Orlune follows the live chat of one YouTube live stream and reads every new chat message \
aloud through the screen reader, the system voice or a remote text-to-speech service. It is \
made for people who use a screen reader.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orlune)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries Orlune links decide its dependencies; speech and audio
# playback also need services that are not libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "speech-dispatcher, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher-espeak-ng, gnome-keyring, at-spi2-core")
include(CPack)
