# SPDX-License-Identifier: MIT
# velmora_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [GUI] [TIMEOUT seconds])
#
# One QtTest executable per test, run by CTest. Every test gets a settings
# folder of its own under the build tree (XDG_CONFIG_HOME), so no test ever
# touches the user's own store, and runs on the offscreen platform.
# GUI tests keep LeakSanitizer off: Qt's font and platform libraries hold
# allocations for the life of the process that it would report.
function(velmora_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(T_GUI)
    # tests/support/screen_reader.h turns the platform's accessibility on
    target_link_libraries(${name} PRIVATE Qt6::GuiPrivate)
  endif()
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(TARGET velmora-scale-sim)
    target_compile_definitions(${name} PRIVATE VELMORA_SCALE_SIM="$<TARGET_FILE:velmora-scale-sim>")
    add_dependencies(${name} velmora-scale-sim)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  file(MAKE_DIRECTORY "${home}/config")
  file(CHMOD "${home}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(T_GUI)
    set(leaks 0)
  else()
    set(leaks 1)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home};ASAN_OPTIONS=detect_leaks=${leaks}:strict_init_order=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;VELMORA_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts")
endfunction()

# velmora_add_library(NAME LIBS lib...)
# A static library of every .cpp and .h in the calling folder. Includes are
# written from the repository root ("protocol/frames.h").
function(velmora_add_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return() # the folder has no code yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# velmora_add_fuzzer(NAME SOURCES a.cpp LIBS lib... CORPUS dir [SECONDS n])
# A libFuzzer target (clang, VELMORA_FUZZ=ON). CTest replays the committed
# corpus and then fuzzes for a few seconds; new inputs go to a scratch folder
# in the build tree, so the committed corpus stays small.
function(velmora_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMORA_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(scratch "${CMAKE_BINARY_DIR}/fuzz-scratch/${name}")
  file(MAKE_DIRECTORY "${scratch}")
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10
            -print_final_stats=1 "${scratch}" "${F_CORPUS}")
  set_tests_properties(${name} PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# velmora_install_program(TARGET COMPONENT)
# Installs a program into /usr/bin of the package of COMPONENT (window, cli,
# sim: packaging/CMakeLists.txt). The compilers' and the C runtime's version
# notes (.comment) are dropped from the installed copy: they serve no one and
# Debian strips them. The debug information stays for the -dbgsym package.
function(velmora_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT ${component})
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\"
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component})
endfunction()
