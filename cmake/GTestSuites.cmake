# qv_add_gtest_suites(<target> ENVIRONMENT <list>) : registers the test
# program's suites with CTest, one CTest test per suite, found when ctest
# starts (the program lists its tests; a program not yet built is one test
# that fails).
#
# One test per suite rather than per case: a test program of the sanitizer
# build spends about a second of CPU starting and ending (the sanitizers map
# and register the whole program, the leak check scans it at exit), more
# than most cases take, and there are about four cases to a suite. Run one
# case with the program itself: bin/engine_web_tests --gtest_filter=Suite.Case
function(qv_add_gtest_suites target)
  cmake_parse_arguments(S "" "" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program \"$<TARGET_FILE:${target}>\")
set(environment [==[${S_ENVIRONMENT}]==])
if(NOT EXISTS \"\${program}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
execute_process(COMMAND \"\${program}\" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(WARNING \"${target} could not list its tests: \${result}\")
  add_test(${target}_CANNOT_LIST \"\${program}\" --gtest_list_tests)
  return()
endif()
string(REPLACE \";\" \"\\\\;\" listing \"\${listing}\")
string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
foreach(line IN LISTS lines)
  if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
    set(suite \"\${CMAKE_MATCH_1}\")
    if(NOT suite MATCHES \"^DISABLED_\")
      add_test(\"\${suite}\" \"\${program}\" \"--gtest_filter=\${suite}.*\")
      set_tests_properties(\"\${suite}\" PROPERTIES WORKING_DIRECTORY \"${CMAKE_BINARY_DIR}\"
                           ENVIRONMENT \"\${environment}\" TIMEOUT 900)
    endif()
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
