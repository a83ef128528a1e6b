# SPDX-License-Identifier: MIT
# Installation layout and the Debian package: the command orlune with its
# manual page, desktop entry, icon and AppStream metainfo; the copyright file
# and changelog Debian asks for; the debug symbols in a package of their own.
include(GNUInstallDirs)

# The date of this version's release, as its changelog entry gives it.
set(ORLUNE_RELEASE_DATE 2027-01-03)
set(ORLUNE_CONTACT "Orlune developers <developers@orlune.org>")
set(ORLUNE_HOMEPAGE "https://orlune.org/")

if(ORLUNE_BUILD_GUI AND UNIX AND NOT APPLE)
  set(data "${PROJECT_SOURCE_DIR}/data")
  set(staged "${PROJECT_BINARY_DIR}/package")
  # gzip -n: no name or time stamp inside, so a rebuild gives the same bytes.
  function(orlune_gzip source target)
    execute_process(COMMAND gzip -9 -n -c "${source}" OUTPUT_FILE "${target}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip of ${source} failed")
    endif()
  endfunction()
  configure_file("${data}/orlune.1.in" "${staged}/orlune.1" @ONLY)
  orlune_gzip("${staged}/orlune.1" "${staged}/orlune.1.gz")
  configure_file("${data}/debian/changelog" "${staged}/changelog" COPYONLY)
  orlune_gzip("${staged}/changelog" "${staged}/changelog.gz")
  configure_file("${data}/org.orlune.Orlune.metainfo.xml.in"
                 "${staged}/org.orlune.Orlune.metainfo.xml" @ONLY)

  # Debian commands are lower case; the old name stays as a link for a while.
  # The program is installed stripped, its debug symbols apart (component
  # dbgsym, the package orlune-dbgsym).
  set(prefix "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}")
  set(split "${PROJECT_SOURCE_DIR}/cmake/InstallStripped.cmake")
  install(CODE "set(ORLUNE_BINARY \"$<TARGET_FILE:Orlune>\")
    set(ORLUNE_PART program)
    set(ORLUNE_TARGET \"${prefix}/${CMAKE_INSTALL_BINDIR}/orlune\")
    include(\"${split}\")
    file(CREATE_LINK orlune \"${prefix}/${CMAKE_INSTALL_BINDIR}/Orlune\" SYMBOLIC)"
    COMPONENT orlune)
  install(CODE "set(ORLUNE_BINARY \"$<TARGET_FILE:Orlune>\")
    set(ORLUNE_PART symbols)
    set(ORLUNE_DEBUG_ROOT \"${prefix}/lib/debug\")
    include(\"${split}\")"
    COMPONENT dbgsym)
  install(FILES "${staged}/orlune.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT orlune)
  install(CODE "file(CREATE_LINK orlune.1.gz \"${prefix}/${CMAKE_INSTALL_MANDIR}/man1/Orlune.1.gz\" SYMBOLIC)"
          COMPONENT orlune)
  install(FILES "${data}/orlune.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
          COMPONENT orlune)
  install(FILES "${staged}/org.orlune.Orlune.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT orlune)
  install(FILES "${data}/icons/orlune.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT orlune)
  install(DIRECTORY "${data}/icons/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons"
          COMPONENT orlune)
  install(FILES "${data}/debian/copyright" "${staged}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/orlune" COMPONENT orlune)
  # The debug package's own copy, for the package alone (cmake --install
  # without a component leaves it out).
  install(FILES "${data}/debian/copyright" "${staged}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/orlune-dbgsym" COMPONENT dbgsym
          EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME orlune)
set(CPACK_PACKAGE_VENDOR "Orlune")
set(CPACK_PACKAGE_CONTACT "${ORLUNE_CONTACT}")
# Each package's description is its summary line, then lines of 80 columns at
# most (CPack indents them by one space). CPACK_PACKAGE_DESCRIPTION_SUMMARY is
# left unset: CPack would put it above every package's own, the debug
# symbols' too.
set(ORLUNE_SUMMARY "Reads the live chat of a YouTube stream aloud")
set(CPACK_PACKAGE_DESCRIPTION
    "Orlune follows the live chat of one YouTube live stream and reads every\n\
new chat message aloud through the screen reader, the system voice or a\n\
remote text-to-speech service. It is made for people who use a screen\n\
reader: every control has a spoken name, and keys pause, skip, repeat or\n\
catch up with the reading.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orlune)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORLUNE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SOURCE orlune)
# Two packages: the program, and its debug symbols (found by the binary's build
# ID under /usr/lib/debug/.build-id), as Debian's own -dbgsym packages hold them.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL orlune dbgsym)
set(CPACK_DEBIAN_ORLUNE_PACKAGE_NAME orlune)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME orlune-dbgsym)
# The shared libraries Orlune links decide its dependencies; speech and audio
# playback also need services that are not libraries.
set(CPACK_DEBIAN_ORLUNE_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ORLUNE_PACKAGE_DEPENDS
    "speech-dispatcher, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_ORLUNE_PACKAGE_RECOMMENDS "speech-dispatcher-espeak-ng, gnome-keyring, at-spi2-core")
set(CPACK_COMPONENT_ORLUNE_DESCRIPTION "${ORLUNE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "orlune (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DBGSYM_DESCRIPTION "debug symbols for orlune\n\
The debug symbols of the program orlune, which reads the live chat of a\n\
YouTube stream aloud, for a debugger or a crash report.")
include(CPack)
