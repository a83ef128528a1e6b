# SPDX-License-Identifier: MIT
# Cross-builds the Windows program on Linux with Debian's mingw-w64 compilers
# (the posix thread model, which std::thread needs) against the dependencies
# that scripts/windows/build-deps.sh installs into one prefix. Give that prefix
# as ORLUNE_WINDOWS_DEPS (cache variable or environment); without it only the
# compilers are set, which is what build-deps.sh needs for its own CMake builds.
# A Visual Studio build uses vcpkg's toolchain instead; the project's CMake
# files serve both.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORLUNE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORLUNE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORLUNE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORLUNE_MINGW_TRIPLE}-windres)

if(NOT ORLUNE_WINDOWS_DEPS AND DEFINED ENV{ORLUNE_WINDOWS_DEPS})
  set(ORLUNE_WINDOWS_DEPS "$ENV{ORLUNE_WINDOWS_DEPS}")
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORLUNE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ORLUNE_MINGW_TRIPLE})
if(ORLUNE_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${ORLUNE_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained Orlune.exe: the C++ runtime and winpthreads linked in, so
# a user unpacks the program and starts it without any DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Libraries found by name (pkg-config's -l flags among them) are static ones too:
# CMake's Windows platform files prefer a DLL's import library (libwinpthread's,
# for one), so the suffixes are set again once project() has loaded them.
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static-libraries.cmake")

if(ORLUNE_WINDOWS_DEPS)
  # pkg-config reads only the prefix's .pc files, with their private libraries:
  # every dependency is a static library.
  set(ENV{PKG_CONFIG_LIBDIR} "${ORLUNE_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --static)

  set(wxWidgets_CONFIG_EXECUTABLE "${ORLUNE_WINDOWS_DEPS}/bin/wx-config" CACHE FILEPATH "")
  set(OPENSSL_ROOT_DIR "${ORLUNE_WINDOWS_DEPS}")
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # The Boost headers are the build machine's, seen through a folder that holds
  # nothing but boost/, so no other Linux header can shadow a Windows one.
  set(Boost_INCLUDE_DIR "${ORLUNE_WINDOWS_DEPS}/boost-include" CACHE PATH "")
  set(Boost_NO_SYSTEM_PATHS ON)
  # Import libraries mingw-w64 lacks (uiautomationcore) live in the prefix.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -L${ORLUNE_WINDOWS_DEPS}/lib")
endif()
