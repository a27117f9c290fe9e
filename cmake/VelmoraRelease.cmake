# What a build says about itself: its version, the project's web home and
# the package's maintainer. Taken when CMake configures.
#
# The version: in a git checkout it comes from `git describe`. A tag v1.2 on
# the commit gives 1.2, five commits after it 1.2+5.g1a2b3c4. Without a tag it
# is the project's version with the number of commits and the commit
# (1.0+312.g1a2b3c4), so each later commit gives a higher version and a
# package built from it upgrades the one before in place. Outside a checkout
# (a source archive) it is the project's version alone.
#
# Sets VELMORA_VERSION, VELMORA_COMMIT (empty outside a checkout),
# VELMORA_VERSION_DATE (the commit's date, YYYY-MM-DD, or today) and
# VELMORA_VERSION_RFC2822 (the same in the form Debian's changelog takes),
# VELMORA_VERSION_EPOCH (the same in seconds, for SOURCE_DATE_EPOCH), and
# the target velmora_version, whose header "velmora_version.h" defines
# VELMORA_VERSION for the programs' --version.

set(VELMORA_HOMEPAGE "https://velmora.org" CACHE STRING
    "The project's web home: the package's Homepage, the AppStream links; screenshots live under <home>/screenshots/")
set(VELMORA_MAINTAINER "Velmora developers <developers@velmora.org>" CACHE STRING
    "The package's maintainer, \"Name <address>\"")

set(VELMORA_VERSION ${PROJECT_VERSION})
set(VELMORA_COMMIT "")
string(TIMESTAMP VELMORA_VERSION_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VELMORA_VERSION_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP VELMORA_VERSION_EPOCH "%s" UTC)

find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE not_a_checkout OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT not_a_checkout)
    set(VELMORA_COMMIT ${commit})
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*" --abbrev=7
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE no_tag OUTPUT_VARIABLE described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT no_tag AND described MATCHES "^v([0-9][0-9A-Za-z.~+]*)-([0-9]+)-g([0-9a-f]+)$")
      if(CMAKE_MATCH_2 EQUAL 0)
        set(VELMORA_VERSION ${CMAKE_MATCH_1})
      else()
        set(VELMORA_VERSION "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.g${CMAKE_MATCH_3}")
      endif()
    else()
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE count ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(VELMORA_VERSION "${PROJECT_VERSION}+${count}.g${commit}")
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cs%n%cD%n%ct HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE dates ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" dates "${dates}")
    list(GET dates 0 VELMORA_VERSION_DATE)
    list(GET dates 1 VELMORA_VERSION_RFC2822)
    list(GET dates 2 VELMORA_VERSION_EPOCH)
  endif()
endif()
message(STATUS "Velmora ${VELMORA_VERSION} of ${VELMORA_VERSION_DATE}")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version/velmora_version.h CONTENT
  "#pragma once\n#define VELMORA_VERSION \"${VELMORA_VERSION}\"\n")
add_library(velmora_version INTERFACE)
target_include_directories(velmora_version INTERFACE ${CMAKE_BINARY_DIR}/version)
