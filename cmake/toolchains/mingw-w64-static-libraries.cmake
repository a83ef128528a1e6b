# SPDX-License-Identifier: MIT
# Included after every project() of a build with mingw-w64-x86_64.cmake: every
# library found by name is a static one.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
