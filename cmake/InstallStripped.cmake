# SPDX-License-Identifier: MIT
# Run by cmake --install (install(CODE) in Packaging.cmake): installs the
# program stripped, or its debug symbols alone, under the name the debugger
# looks for: /usr/lib/debug/.build-id/<first two hex digits>/<rest>.debug.
#   ORLUNE_BINARY   the linked program
#   ORLUNE_PART     "program" (installed as ORLUNE_TARGET) or "symbols"
#   ORLUNE_TARGET   the installed program's path (for "program")
#   ORLUNE_DEBUG_ROOT  the folder holding .build-id (for "symbols")
find_program(ORLUNE_OBJCOPY NAMES objcopy REQUIRED)
find_program(ORLUNE_READELF NAMES readelf REQUIRED)

execute_process(COMMAND "${ORLUNE_READELF}" --notes "${ORLUNE_BINARY}"
                OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${ORLUNE_BINARY} has no build ID: its symbols could not be found by it")
endif()
set(debug_file "${ORLUNE_DEBUG_ROOT}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")

if(ORLUNE_PART STREQUAL "symbols")
  get_filename_component(folder "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${ORLUNE_OBJCOPY}" --only-keep-debug --compress-debug-sections
                          "${ORLUNE_BINARY}" "${debug_file}" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "Installing: ${debug_file}")
else()
  get_filename_component(folder "${ORLUNE_TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  # What Debian's own packages drop: the debug sections, the compiler's notes
  # (.comment, .note) and the symbols a program's loader does not need.
  execute_process(COMMAND "${ORLUNE_OBJCOPY}" --strip-debug --strip-unneeded
                          --remove-section=.comment --remove-section=.note
                          "${ORLUNE_BINARY}" "${ORLUNE_TARGET}" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${ORLUNE_TARGET}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                            GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  message(STATUS "Installing: ${ORLUNE_TARGET} (stripped)")
endif()
