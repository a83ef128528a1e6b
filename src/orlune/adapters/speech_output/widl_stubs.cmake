# SPDX-License-Identifier: MIT
# Makes the client or server stubs of an IDL file with widl, then turns on
# what widl 7 leaves out of its interpreted stubs: comm_status and
# fault_status on every procedure's return value, so that an RPC failure (no
# server at the endpoint, the server quitting mid-call) comes back as the
# procedure's error_status_t instead of an exception that C++ cannot catch.
#   cmake -DWIDL=... -DIDL=... -DOUT_DIR=... -DKIND=client|server -P widl_stubs.cmake
get_filename_component(name "${IDL}" NAME_WE)
if(KIND STREQUAL "client")
  set(flag -c)
  set(stub "${OUT_DIR}/${name}_c.c")
else()
  set(flag -s --prefix-server=fake_)
  set(stub "${OUT_DIR}/${name}_s.c")
endif()
# widl writes its files beside the working folder whatever folder -o names.
execute_process(COMMAND "${WIDL}" -Oif -h ${flag} -o "${name}" "${IDL}"
                WORKING_DIRECTORY "${OUT_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "widl failed on ${IDL}")
endif()
if(KIND STREQUAL "client")
  file(READ "${stub}" text)
  # Oi flags of an implicit primitive handle: 0x48, plus Oi_HAS_COMM_OR_FAULT.
  string(REPLACE "0x32,\t/* FC_BIND_PRIMITIVE */\n        0x48," "0x32,\t/* FC_BIND_PRIMITIVE */\n        0x68,"
                 patched "${text}")
  if(patched STREQUAL text)
    message(FATAL_ERROR "widl's procedure headers in ${stub} have an unknown shape")
  endif()
  # Where each procedure's statuses go: -1 is the return value.
  string(REPLACE "0x50200ca, /* MIDL Version 5.2.202 */\n    0,"
                 "0x50200ca, /* MIDL Version 5.2.202 */\n    orlune_comm_fault_offsets," patched "${patched}")
  string(REPLACE "#include \"${name}.h\"\n"
                 "#include \"${name}.h\"\n\nstatic const COMM_FAULT_OFFSETS orlune_comm_fault_offsets[] = {\n    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};\n"
                 patched "${patched}")
  if(NOT patched MATCHES "orlune_comm_fault_offsets,")
    message(FATAL_ERROR "widl's stub description in ${stub} has an unknown shape")
  endif()
  file(WRITE "${stub}" "${patched}")
endif()
