# Source lists are taken from the folders themselves: every .cpp is a module,
# every *_test.cpp is its unit test. Adding a module needs no edit here.

# qv_glob_sources(<out-var> <dir>...) : the non-test .cpp files of the folders.
function(qv_glob_sources out)
  set(result)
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
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND result ${files})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qv_export_map(<target>) : only the exported C interface leaves a library;
# C++ symbols (including template instances of the standard library) stay local.
function(qv_export_map target)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map
    -Wl,--exclude-libs,ALL
    -Wl,--no-undefined)
endfunction()

# qv_add_test_exe(<name> SOURCES ... LIBS ...) : one gtest program, its tests
# registered with CTest one by one.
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
  # Undefined behaviour fails a test (the sanitizer build) instead of only
  # printing a report.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT
      "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR};QV_BINARY_DIR=${CMAKE_BINARY_DIR};TZ=UTC;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    DISCOVERY_TIMEOUT 60)
endfunction()
