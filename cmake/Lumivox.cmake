# Helpers shared by every folder's CMakeLists.txt.

# Our own code builds with warnings as errors; third-party headers come in as system headers
# through their imported targets and do not count. Every overriding function says `override`,
# and no derived function hides a base virtual: a signature that drifts from its base then
# fails the build instead of silently never being called.
function(lumivox_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Woverloaded-virtual -Wsuggest-override)
endfunction()

# lumivox_library(<name> [SOURCES ...] [PUBLIC_LINK ...] [LINK ...])
# A static library of one folder. Without SOURCES it takes every .cpp of the folder, so a new
# class needs no edit here. Headers are included from the project root ("foundation/Trace.h").
function(lumivox_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINK;LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_LINK})
  lumivox_warnings(${name})
endfunction()

# lumivox_test(<name> LABEL <label> [SOURCES ...] [LINK ...])
# One GoogleTest executable. Each test runs as its own process with its own temporary
# LUMIVOX_ROOT (see tests/common), so ctest -j runs them all in parallel.
function(lumivox_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumivox_testing ${ARG_LINK} GTest::gtest GTest::gmock)
  lumivox_warnings(${name})
  # The thread sanitizer makes a program several times slower: the whole-program tests' real
  # programs (the guide job and a recording's format change take minutes in a plain build) need
  # longer there.
  set(timeout 300)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    set(timeout 900)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${ARG_LABEL}
      TIMEOUT ${timeout}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;LUMIVOX_POWER=dry-run")
endfunction()

# Fuzz targets. Configure a build of its own with clang and -DLUMIVOX_FUZZ=ON
# (CC=clang CXX=clang++ cmake -B build/fuzz -G Ninja -DLUMIVOX_FUZZ=ON) to get the libFuzzer
# binaries; every build has the replay programs and their seed tests.
option(LUMIVOX_FUZZ "Build the libFuzzer binaries (clang only)" OFF)
if(LUMIVOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMIVOX_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Coverage feedback and sanitizers in every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# lumivox_fuzz_target(<name> SOURCES ... [LINK ...] [SEEDS <folder>] [LABEL <label>])
# A fuzz entry LLVMFuzzerTestOneInput in SOURCES. Always builds <name>_replay, which runs the
# entry over every file named on its command line and every file in a folder named there, and
# a ctest <name>_seeds that replays the SEEDS folder. With LUMIVOX_FUZZ it also builds <name>,
# the libFuzzer binary (run it with a fresh corpus folder and then the seed folder: libFuzzer
# writes what it finds into the first folder, so the seeds stay as they are).
function(lumivox_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS;LABEL" "SOURCES;LINK" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/FuzzReplayMain.cpp)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LINK})
  lumivox_warnings(${name}_replay)
  if(ARG_SEEDS)
    add_test(NAME ${name}_seeds COMMAND ${name}_replay ${ARG_SEEDS})
    set_tests_properties(${name}_seeds PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300)
  endif()
  if(LUMIVOX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    lumivox_warnings(${name})
  endif()
endfunction()
