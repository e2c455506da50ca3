# Source lists are taken from the folders themselves: every .cpp is a module,
# every *_test.cpp is its unit test. Adding a module needs no edit here.
#
# Why globs rather than listed files: modules are added often and by several
# people at once, and a hand-kept list per folder would be edited by each of
# them and conflict at every merge. The globs are CONFIGURE_DEPENDS, so a file
# added or removed is seen at the next build without running cmake by hand.
# What a glob could hide, a file in a folder that no list reads, is caught by
# qv_check_source_folders(): the configuration fails and names the file.

# The folders the globs below read, for qv_check_source_folders().
define_property(GLOBAL PROPERTY QV_SOURCE_DIRS BRIEF_DOCS "folders read by a source glob" FULL_DOCS "see QvSources.cmake")

function(qv_note_source_dirs)
  set_property(GLOBAL APPEND PROPERTY QV_SOURCE_DIRS ${ARGN})
endfunction()

# qv_glob_sources(<out-var> <dir>...) : the non-test .cpp files of the folders.
function(qv_glob_sources out)
  set(result)
  qv_note_source_dirs(${ARGN})
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${files})
      if(NOT f MATCHES "_test\\.cpp$")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qv_glob_tests(<out-var> <dir>...) : the *_test.cpp files of the folders.
function(qv_glob_tests out)
  set(result)
  qv_note_source_dirs(${ARGN})
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND result ${files})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qv_export_map(<target> [MAP]) : only the exported C interface leaves a
# library; C++ symbols (including template instances of the standard library)
# stay local. MAP, a version script of the library's own, replaces
# cmake/exports.map (it keeps more names local).
function(qv_export_map target)
  set(map ${CMAKE_SOURCE_DIR}/cmake/exports.map)
  if(ARGC GREATER 1)
    set(map ${ARGV1})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map}
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined)
endfunction()

# qv_archive(<object library>) : <object library>_archive, a static library
# of its objects with its usage requirements. A program linked with the
# object library gets every one of its objects; one linked with the archive
# only those it needs, which links in a fraction of the time. The engine's
# layer wiring is the exception: nothing calls it, it sets the layers up as
# the program starts, so every program linked with the archive links it.
function(qv_archive objects)
  if(NOT TARGET ${objects} OR TARGET ${objects}_archive)
    return()
  endif()
  add_library(${objects}_archive STATIC $<TARGET_OBJECTS:${objects}>)
  foreach(kind INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
    set_property(TARGET ${objects}_archive PROPERTY INTERFACE_${kind}
                 $<TARGET_PROPERTY:${objects},INTERFACE_${kind}>)
  endforeach()
  set_property(TARGET ${objects}_archive PROPERTY INTERFACE_SOURCES
               "$<FILTER:$<TARGET_OBJECTS:${objects}>,INCLUDE,/library/LayerWiring\\.cpp\\.o$>")
endfunction()

# qv_add_test_exe(<name> SOURCES ... LIBS ...) : one gtest program, its test
# suites registered with CTest.
function(qv_add_test_exe name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  if(T_DEFS)
    target_compile_definitions(${name} PRIVATE ${T_DEFS})
  endif()
  # Test files are compiled eight at a time, each batch one translation unit:
  # the headers they share (most of a test file's compile time) are read once
  # per batch instead of once per file. A test file's own helpers therefore
  # live in a namespace named after the file, inside its anonymous namespace,
  # so that two files of a batch may both have a helper of the same name.
  if(QV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  # Test programs are never installed: linked as fixed-address programs,
  # they start without relocating millions of pointers at each run.
  target_link_options(${name} PRIVATE -no-pie)
  # Undefined behaviour fails a test (the sanitizer build) instead of only
  # printing a report. The address sanitizer does not follow the blocks of
  # dynamic thread-local storage: its runtime can take a heap block that
  # happens to start 16 bytes into a page for an old C library's block
  # header, and its leak check at exit then reads a range that is not
  # memory and dies, though every case passed.
  qv_add_gtest_suites(${name} ENVIRONMENT
    "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QV_BINARY_DIR=${CMAKE_BINARY_DIR}" "TZ=UTC"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1" "ASAN_OPTIONS=intercept_tls_get_addr=0")
endfunction()

# qv_check_source_folders(<dir>...) : fails the configuration when a C or C++
# source file of the tree lies in a folder that no glob above reads and that
# is not one of the given folders (those that list their files by hand, or
# that are built only on request). Build folders and hidden folders inside
# the source tree are passed over.
function(qv_check_source_folders)
  get_property(read GLOBAL PROPERTY QV_SOURCE_DIRS)
  list(APPEND read ${ARGN})
  file(GLOB tops LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  # Sources at the top of the tree belong to no folder at all.
  file(GLOB misplaced CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/*.c)
  foreach(top ${tops})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} OR top MATCHES "^(build|\\.)"
       OR ${CMAKE_SOURCE_DIR}/${top} STREQUAL ${CMAKE_BINARY_DIR})
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${top}/*.cpp ${CMAKE_SOURCE_DIR}/${top}/*.c)
    foreach(f ${files})
      get_filename_component(dir ${f} DIRECTORY)
      if(NOT dir IN_LIST read)
        list(APPEND misplaced ${f})
      endif()
    endforeach()
  endforeach()
  if(misplaced)
    list(JOIN misplaced "\n  " text)
    message(FATAL_ERROR "These sources lie in folders that no source list reads, so nothing would build them:\n  ${text}\n"
                        "Move them to the folder of their layer (docs/layers.md), or add their folder to its list "
                        "(cmake/Engine.cmake for the engine).")
  endif()
endfunction()
