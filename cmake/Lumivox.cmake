# Helpers shared by every folder's CMakeLists.txt.

# Our own code builds with warnings as errors; third-party headers come in as system headers
# through their imported targets and do not count.
function(lumivox_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${ARG_LABEL}
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;LUMIVOX_POWER=dry-run")
endfunction()

# Fuzz targets. A fuzz target is one .cpp with LLVMFuzzerTestOneInput. With LUMIVOX_FUZZ=ON and
# clang, the whole tree is built for coverage and each target also becomes a libFuzzer binary
# <name>; in every build a replay executable <name>_replay runs the entry over the files and
# folders given on its command line, and a ctest replays the target's seed inputs.
option(LUMIVOX_FUZZ "Build libFuzzer binaries of the fuzz targets (clang only)" OFF)
if(LUMIVOX_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "LUMIVOX_FUZZ needs clang; only the replay executables are built")
  endif()
endif()

# lumivox_fuzz_target(<name> LABEL <label> SEEDS <folder> SOURCES ... [LINK ...])
function(lumivox_fuzz_target name)
  cmake_parse_arguments(ARG "" "LABEL;SEEDS" "SOURCES;LINK" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/FuzzReplayMain.cpp)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LINK})
  lumivox_warnings(${name}_replay)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_SEEDS})
  set_tests_properties(${name}_replay PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
  if(LUMIVOX_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
