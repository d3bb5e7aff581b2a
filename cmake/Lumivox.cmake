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

# lumivox_path_definitions(<target> [PUBLIC] <NAME> <path> [<NAME> <path> ...])
# Paths of this build (folders of the build and the source tree, built programs) for a target's
# code, and with PUBLIC for the code of the targets that link it. Each NAME is a macro that
# expands to a `const char*` (not a string literal). The paths
# themselves stand in one generated source file of the target, never on its compile lines, so
# every other object file is the same in each clone of the tree and the compiler cache shares
# it between clones. The declarations come in through a generated header of the same text in
# every clone. Paths may use generator expressions ($<TARGET_FILE:...>).
function(lumivox_path_definitions target)
  set(header "// The build's paths (see lumivox_path_definitions).\n#pragma once\n")
  set(source "")
  set(names ${ARGN})
  set(scope PRIVATE)
  if(names AND "${ARGV1}" STREQUAL "PUBLIC")
    set(scope PUBLIC)
    list(POP_FRONT names)
  endif()
  while(names)
    list(POP_FRONT names name value)
    string(APPEND header "extern const char* const lumivoxPath_${name};\n#define ${name} lumivoxPath_${name}\n")
    string(APPEND source "extern const char* const lumivoxPath_${name};\n"
                         "const char* const lumivoxPath_${name} = \"${value}\";\n")
  endwhile()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  file(GENERATE OUTPUT ${base}.h CONTENT "${header}")
  file(GENERATE OUTPUT ${base}.cpp CONTENT "${source}")
  target_sources(${target} PRIVATE ${base}.cpp)
  target_compile_options(${target} ${scope} "SHELL:-include ${base}.h")
endfunction()

# Qt's test library puts the folders of each target that links it on its compile lines (for
# QFINDTESTDATA, which no test here uses); dropped, so that those objects too are the same in
# every clone of the tree.
macro(lumivox_qt_test)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endmacro()

# lumivox_test(<name> LABEL <label> [COST <n>] [SOURCES ...] [LINK ...])
# One GoogleTest executable. Each test runs as its own process with its own temporary
# LUMIVOX_ROOT (see tests/common), so ctest -j runs them all in parallel. COST marks tests that
# take long (the whole programs): ctest starts them first, also in a fresh build folder that has
# no timings of an earlier run yet, so they do not run one after the other at the end.
# A test's time limit guards against a hang, it measures nothing: the sanitizer presets, whose
# programs run several times slower, give it more.
set(LUMIVOX_TEST_TIMEOUT 300 CACHE STRING "Seconds before ctest stops a test as hung")
function(lumivox_test name)
  cmake_parse_arguments(ARG "" "LABEL;COST" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumivox_testing ${ARG_LINK} GTest::gtest GTest::gmock)
  lumivox_warnings(${name})
  # The tests' own code is optimised less than the product's it tests: its speed does not count,
  # its compile time (GoogleTest's expanded macros) is most of the build's.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS ${ARG_LABEL}
      TIMEOUT ${LUMIVOX_TEST_TIMEOUT}
      COST ${ARG_COST}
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
    set_tests_properties(${name}_seeds PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${LUMIVOX_TEST_TIMEOUT})
  endif()
  if(LUMIVOX_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    lumivox_warnings(${name})
  endif()
endfunction()

# The libraries defined in the directory and below it.
function(lumivox_collect_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(result)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND result ${target})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    lumivox_collect_libraries(${sub} below)
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# lumivox_write_link_graph(<file>)
# Writes one line per library of the tree: its name, its folder (relative to the root) and the
# libraries of the tree it links directly, public or private. The tools tests check it against
# the folder order.
function(lumivox_write_link_graph file)
  lumivox_collect_libraries(${PROJECT_SOURCE_DIR} libraries)
  set(text "")
  foreach(library IN LISTS libraries)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${library} LINK_LIBRARIES)
    endif()
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(line "${library} ${folder}")
    foreach(link IN LISTS links)
      if(link IN_LIST libraries)
        string(APPEND line " ${link}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# Whether a target links <wanted> directly or through the libraries it links.
function(lumivox_links_transitively target wanted out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue current)
    # Compared by name first: an imported target (Qt's) is only visible in the folders that
    # found it.
    if(current STREQUAL wanted)
      set(found TRUE)
      break()
    endif()
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    get_target_property(imported ${current} IMPORTED)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The headers nearly every file of a target parses, precompiled once per target: the standard
# library's, GoogleTest's for the tests, Qt Widgets' for the targets that show windows. Parsing
# them is most of an unoptimised compile (the clang check of CI). Off for g++: its precompiled
# headers lose their system-header mark for the warnings of inlined library code, and
# -Werror then fails on false alarms inside the standard library.
set(LUMIVOX_PCH_STD <string> <vector> <memory> <functional> <map> <set> <mutex> <atomic>
    <thread> <chrono> <algorithm> <filesystem> <fstream> <sstream>)
set(LUMIVOX_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(LUMIVOX_PCH_QT <QtCore/QString> <QtCore/QObject> <QtCore/QTimer> <QtGui/QImage>
    <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog>
    <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QLineEdit> <QtWidgets/QComboBox>
    <QtWidgets/QCheckBox>)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(LUMIVOX_PCH "Precompile the common headers of each target" ${pch_default})
function(lumivox_precompile_headers dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # A header set costs a compile of its own: worth it from a few files up.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
      continue()
    endif()
    set(headers ${LUMIVOX_PCH_STD})
    lumivox_links_transitively(${target} GTest::gtest tested)
    if(tested)
      list(APPEND headers ${LUMIVOX_PCH_TEST})
    endif()
    lumivox_links_transitively(${target} Qt6::Widgets widgets)
    if(widgets)
      list(APPEND headers ${LUMIVOX_PCH_QT})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
  foreach(sub IN LISTS subdirs)
    lumivox_precompile_headers(${sub})
  endforeach()
endfunction()
