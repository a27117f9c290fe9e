# SPDX-License-Identifier: MIT
# What a build says about itself: its version and the package's maintainer.
# Taken when CMake configures.
#
# The version only ever goes up, and the same commit gives the same version in
# a full clone, a shallow clone (git clone --depth 1) and a second folder:
#   - A commit with an annotated tag vX.Y.Z is the release X.Y.Z. The tag must
#     name the project's version (project(VERSION) in CMakeLists.txt), so the
#     snapshots that led to it sort below it.
#   - Any other commit is a snapshot of the release it leads to:
#     <project version>~git<commit date>.<commit time>.<commit>, for example
#     1.0.0~git20261230.221503.1a2b3c4 (the committer's time in UTC). dpkg
#     sorts "~" below everything, so 1.0.0~git... < 1.0.0, and a later commit
#     has a later time. No commit count: a shallow clone cannot count.
#     In a full clone the configure step stops when the last release tag is
#     not below the project's version (the version was not raised after a
#     release, and the snapshots would sort below the release they follow).
#   - Outside a checkout (a source archive) give it: -DVELMORA_VERSION=1.0.0;
#     without it the version is <project version>~, below every snapshot.
#
# Sets VELMORA_VERSION, VELMORA_RELEASE (the release a snapshot leads to, or
# the release itself), VELMORA_COMMIT (empty outside a checkout),
# VELMORA_VERSION_DATE (the commit's date, YYYY-MM-DD),
# VELMORA_VERSION_RFC2822 (the same in the form Debian's changelog takes),
# VELMORA_VERSION_EPOCH (the same in seconds: SOURCE_DATE_EPOCH of the build's
# generated files), and the target velmora_version, whose header
# "velmora_version.h" defines VELMORA_VERSION and VELMORA_VERSION_NOTICE (the
# copyright and licence lines each program's --version prints below it).
#
# The maintainer of the Debian packages is whoever builds and hands them out:
# the project has no shared address to put there. It is VELMORA_MAINTAINER
# when given, else DEBFULLNAME and DEBEMAIL (as Debian's own tools take
# them), else the git identity of the checkout (`git var GIT_COMMITTER_IDENT`).

set(VELMORA_RELEASE ${PROJECT_VERSION})
set(VELMORA_COMMIT "")
set(version_given "${VELMORA_VERSION}")
set(VELMORA_VERSION_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NOT VELMORA_VERSION_EPOCH MATCHES "^[0-9]+$")
  string(TIMESTAMP VELMORA_VERSION_EPOCH "%s" UTC)
endif()

find_package(Git QUIET)
set(checkout FALSE)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%ct --abbrev=7 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE not_a_checkout OUTPUT_VARIABLE head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT not_a_checkout AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(checkout TRUE)
    set(VELMORA_COMMIT ${CMAKE_MATCH_1})
    set(VELMORA_VERSION_EPOCH ${CMAKE_MATCH_2})
  endif()
endif()

set(ENV{SOURCE_DATE_EPOCH} ${VELMORA_VERSION_EPOCH})
string(TIMESTAMP VELMORA_VERSION_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VELMORA_VERSION_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP snapshot_time "%Y%m%d.%H%M%S" UTC)

if(version_given)
  set(VELMORA_VERSION ${version_given})
elseif(checkout)
  # Only annotated tags (no --tags): a release is made on purpose.
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --exact-match --match "v[0-9]*" HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    RESULT_VARIABLE not_a_release OUTPUT_VARIABLE tag ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT not_a_release)
    if(NOT tag STREQUAL "v${PROJECT_VERSION}")
      message(FATAL_ERROR "The release tag ${tag} does not name the project's version ${PROJECT_VERSION} "
                          "(project(VERSION) in CMakeLists.txt); a release tag is v<that version>.")
    endif()
    set(VELMORA_VERSION ${PROJECT_VERSION})
  else()
    set(VELMORA_VERSION "${PROJECT_VERSION}~git${snapshot_time}.${VELMORA_COMMIT}")
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --abbrev=0 --match "v[0-9]*" HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      RESULT_VARIABLE no_release OUTPUT_VARIABLE last ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT no_release AND last MATCHES "^v(.*)$" AND NOT CMAKE_MATCH_1 VERSION_LESS PROJECT_VERSION)
      message(FATAL_ERROR "The last release is ${last}, the project's version ${PROJECT_VERSION}: raise "
                          "project(VERSION) in CMakeLists.txt to the next release, or the snapshots after "
                          "${last} sort below it.")
    endif()
  endif()
else()
  # "~" alone sorts below every snapshot of the release: a build that cannot
  # say which commit it is never upgrades a package that can.
  set(VELMORA_VERSION "${PROJECT_VERSION}~")
  message(WARNING "Not a git checkout: the version is ${VELMORA_VERSION}; give the release's source "
                  "archive its version with -DVELMORA_VERSION=${PROJECT_VERSION}.")
endif()
message(STATUS "Velmora ${VELMORA_VERSION} of ${VELMORA_VERSION_DATE}")

if(NOT VELMORA_MAINTAINER)
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(VELMORA_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  elseif(checkout)
    execute_process(COMMAND ${GIT_EXECUTABLE} var GIT_COMMITTER_IDENT
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE ident ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(ident MATCHES "^(.* <[^>]+>) [0-9]+ [-+][0-9]+$")
      set(VELMORA_MAINTAINER ${CMAKE_MATCH_1})
    endif()
  endif()
endif()

# What --version prints below the program's name and version.
set(VELMORA_VERSION_NOTICE "Copyright the Velmora developers.\\nReleased under the MIT License.")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version/velmora_version.h CONTENT
  "#pragma once\n#define VELMORA_VERSION \"${VELMORA_VERSION}\"\n#define VELMORA_VERSION_NOTICE \"${VELMORA_VERSION_NOTICE}\"\n")
add_library(velmora_version INTERFACE)
target_include_directories(velmora_version INTERFACE ${CMAKE_BINARY_DIR}/version)
