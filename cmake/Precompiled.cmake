# Precompiled headers. Nine lines in ten of what a module's compiler reads
# are the standard library's (a typical source file reaches about 95,000
# lines, mostly <string>, <vector>, <filesystem> and their kin), and at the
# tests' -O0 parsing is most of the time a file takes. So each C++ target of
# some size parses these headers once, into a precompiled header that all its
# files start from; test programs add GoogleTest's header.
#
# The headers are included ahead of every C++ file of the target, so a file
# that forgets one of them still compiles there: the optimised builds, which
# go without (CMakeLists.txt), show such a file.

set(QV_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <ctime> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <set> <string> <string_view> <thread> <unordered_map> <utility> <vector>)

# A target with fewer C++ files than this gains less than its header costs.
set(QV_PCH_MIN_SOURCES 4)

function(qv_precompile_target target)
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count LESS QV_PCH_MIN_SOURCES)
    return()
  endif()
  set(headers ${QV_PCH_HEADERS})
  get_target_property(links ${target} LINK_LIBRARIES)
  if("GTest::gtest" IN_LIST links)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  set(entries)
  foreach(header ${headers})
    list(APPEND entries "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${entries})
endfunction()

# qv_precompile_all(<dir>) : every library and program defined in <dir> and
# the folders below it.
function(qv_precompile_all dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       AND NOT imported)
      qv_precompile_target(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    qv_precompile_all(${subdir})
  endforeach()
endfunction()

# qv_compile_reached_without_pch(<list>) : the sources the fuzz targets reach
# (<list>, "library source" lines as fuzz/reached-sources.txt has them) are
# compiled without the precompiled header, so that this build fails on one
# that forgets an include, as a build without the header would. A source of
# the engine's shared folders is compiled once per flavour, where the header
# saves most: those keep it, and scripts/check-includes parses them without
# (it passes over every file that the build compiles without the header).
function(qv_compile_reached_without_pch list)
  file(STRINGS ${list} lines REGEX "^[^#]")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(sources)
  foreach(line ${lines})
    string(REGEX REPLACE "^[^ ]+ " "" source "${line}")
    string(REGEX MATCH "^[^/]+" top "${source}")
    if(NOT top IN_LIST QV_ENGINE_DIRS)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/${source})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  # A source's property belongs to each folder whose lists compile it; a
  # benchmark's optimised copy of a source needs no second proof.
  qv_all_directories(${CMAKE_SOURCE_DIR} dirs)
  list(REMOVE_ITEM dirs ${CMAKE_SOURCE_DIR}/bench)
  set_source_files_properties(${sources} DIRECTORY ${dirs} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# qv_all_directories(<dir> <out-var>) : <dir> and every folder added below it.
function(qv_all_directories dir out)
  set(result ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    qv_all_directories(${subdir} below)
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
