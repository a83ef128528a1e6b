# SPDX-License-Identifier: MIT
# Build rules shared by every Orlune target: warnings, sanitizers and the
# helpers that add libraries and tests.

option(ORLUNE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
if(MSVC)
  set(ORLUNE_WARNINGS /W4 /permissive- /utf-8)
  if(ORLUNE_WARNINGS_AS_ERRORS)
    list(APPEND ORLUNE_WARNINGS /WX)
  endif()
else()
  set(ORLUNE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wconversion
      -Wno-sign-conversion)
  # GCC 12 at -O3 (the Release build) warns that std::string's own inlined
  # memcpy may overlap itself, a false alarm of that release (its bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND ORLUNE_WARNINGS -Wno-restrict)
  endif()
  if(ORLUNE_WARNINGS_AS_ERRORS)
    list(APPEND ORLUNE_WARNINGS -Werror)
  endif()
endif()

if(ORLUNE_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORLUNE_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORLUNE_SANITIZER STREQUAL "fuzzer")
  # Everything instrumented for coverage-guided fuzzing, with address and
  # undefined-behaviour checks; the fuzz targets add the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ORLUNE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "ORLUNE_SANITIZER must be empty, address, thread or fuzzer")
endif()

# orlune_add_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "orlune/<subsystem>/<file>.h".
function(orlune_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${ORLUNE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()

# orlune_add_test(NAME SOURCES ... LIBS ... LABELS ... [WRAPPER script] [TIMEOUT s]
#                 [ENVIRONMENT VAR=value ...] [NO_GTEST_MAIN])
# One GoogleTest executable registered as one ctest test. LABELS selects it with
# `ctest -L`: unit, integration, gui, a11y, e2e, bench. WRAPPER runs the test
# inside a script of tests/support (for example a private X display).
function(orlune_add_test name)
  cmake_parse_arguments(T "NO_GTEST_MAIN" "WRAPPER;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT"
                        ${ARGN})
  # The wrappers start Linux services (Xvfb, D-Bus, Speech Dispatcher, the
  # Secret Service); a test that needs one is registered for Linux only.
  if(WIN32 AND T_WRAPPER)
    message(FATAL_ERROR "${name} runs inside ${T_WRAPPER}, a Linux service: "
                        "register it inside if(NOT WIN32)")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${ORLUNE_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE orlune_test_support)
  # The target's name, not its file: ctest then runs a cross-built test through
  # CMAKE_CROSSCOMPILING_EMULATOR (Wine for the Windows build).
  set(command ${name})
  if(T_WRAPPER)
    set(command "${PROJECT_SOURCE_DIR}/tests/support/${T_WRAPPER}" $<TARGET_FILE:${name}>)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "ORLUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR};${T_ENVIRONMENT}")
  # Tests that read a program over the accessibility bus run one at a time:
  # under heavy parallel load a program can take longer to register there
  # than such a test waits.
  if("a11y" IN_LIST T_LABELS OR "e2e" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK accessibility_bus)
  endif()
endfunction()
