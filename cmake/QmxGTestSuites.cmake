# Read by CTest, not by the configure: registers one test per GoogleTest suite of a binary, all the
# suite's cases in one process. Under a sanitizer most of a case's time is the process's start-up,
# so one process per case spends most of the sanitized test phases starting processes.
#
# A suite is what comes before the first '.' of a case's name, with any instantiation prefix
# ("Prefix/Suite") or type index ("Suite/0"). Its test carries the suite's name; a suite whose name
# another binary of the build also has is named "<suite>@<binary>", so that every name is unique
# whichever binaries a preset builds and in whatever order CTest reads them.

# CTest reads this with no policies set; an empty filter must stay a list element.
cmake_minimum_required(VERSION 3.25)

# A hang guard: 120 s a case, at least 600 s (what each case had alone), at most 1800 s. On a loaded
# machine (load 30 on six cores) the VK7 interface's 9 cases took 530 s together under tsan, 100 s
# the longest, and the handle table's 3 stress cases 165 s under asan.
set(QMX_GTEST_CASE_TIMEOUT 120)
set(QMX_GTEST_SUITE_TIMEOUT_MIN 600)
set(QMX_GTEST_SUITE_TIMEOUT_MAX 1800)

# Writes "<suite> <cases>" lines for the cases of <executable> that <filter> keeps into <cache>,
# unless the cache is newer than the binary and than <index>, which changes with any filter.
# Sets <ok_var> to false when the binary cannot list them.
function(qmx_gtest_list_suites executable filter cache index ok_var)
  set(${ok_var} TRUE PARENT_SCOPE)
  if(EXISTS "${cache}" AND "${cache}" IS_NEWER_THAN "${executable}" AND "${cache}" IS_NEWER_THAN "${index}")
    return()
  endif()
  set(filter_arg "")
  if(NOT filter STREQUAL "")
    set(filter_arg "--gtest_filter=${filter}")
  endif()
  execute_process(COMMAND "${executable}" --gtest_list_tests ${filter_arg}
    TIMEOUT 60 OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(${ok_var} FALSE PARENT_SCOPE)
    return()
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" output "${output}")
  set(lines "")
  set(suite "")
  set(cases 0)
  foreach(line IN LISTS output)
    if(line MATCHES "^  ")
      math(EXPR cases "${cases} + 1")
    elseif(line MATCHES "^([^ ]+)\\.( +#.*)?$")
      if(cases GREATER 0)
        string(APPEND lines "${suite} ${cases}\n")
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
    endif()
  endforeach()
  if(cases GREATER 0)
    string(APPEND lines "${suite} ${cases}\n")
  endif()
  file(WRITE "${cache}" "${lines}")
endfunction()

# The suite names in <cache>, as a list.
function(qmx_gtest_read_suites cache out)
  set(suites "")
  if(EXISTS "${cache}")
    file(STRINGS "${cache}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE " .*" "" suite "${line}")
      list(APPEND suites "${suite}")
    endforeach()
  endif()
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# qmx_gtest_add_suites(<target> <index> <working directory>)
# <index> has a line "<target>|<executable>|<filter>|<cache>" for every binary of the build whose
# suites are registered this way. Sets <target>_TESTS to the names of the tests it adds.
function(qmx_gtest_add_suites target index working_dir)
  file(STRINGS "${index}" entries)
  set(own_entry "")
  set(other_suites "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 executable)
    list(GET fields 2 filter)
    list(GET fields 3 cache)
    if(name STREQUAL target)
      set(own_entry "${fields}")
    elseif(EXISTS "${executable}")
      # A binary that cannot list its suites shows that in its own tests.
      qmx_gtest_list_suites("${executable}" "${filter}" "${cache}" "${index}" other_listed)
      qmx_gtest_read_suites("${cache}" suites)
      list(APPEND other_suites ${suites})
    endif()
  endforeach()
  list(GET own_entry 1 executable)
  list(GET own_entry 2 filter)
  list(GET own_entry 3 cache)
  if(NOT EXISTS "${executable}")
    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
    return()
  endif()
  qmx_gtest_list_suites("${executable}" "${filter}" "${cache}" "${index}" listed)
  if(NOT listed)
    # Fails when run, showing the binary's own output, instead of silently registering nothing; it
    # fails even if the listing works by then, since the suites were not registered.
    add_test(${target} "${executable}" --gtest_list_tests)
    set_tests_properties(${target} PROPERTIES WORKING_DIRECTORY "${working_dir}" FAIL_REGULAR_EXPRESSION ".")
    set(${target}_TESTS ${target} PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${cache}" lines)
  set(tests "")
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 suite)
    list(GET fields 1 cases)
    math(EXPR timeout "${cases} * ${QMX_GTEST_CASE_TIMEOUT}")
    if(timeout LESS QMX_GTEST_SUITE_TIMEOUT_MIN)
      set(timeout ${QMX_GTEST_SUITE_TIMEOUT_MIN})
    elseif(timeout GREATER QMX_GTEST_SUITE_TIMEOUT_MAX)
      set(timeout ${QMX_GTEST_SUITE_TIMEOUT_MAX})
    endif()
    set(test "${suite}")
    if(suite IN_LIST other_suites)
      set(test "${suite}@${target}")
    endif()
    add_test("${test}" "${executable}" "--gtest_filter=${suite}.*${filter}")
    # Skipped only when every case skipped and nothing came after gtest's summary: a failure or a
    # sanitizer's report at exit must not pass for a skip.
    set_tests_properties("${test}" PROPERTIES
      WORKING_DIRECTORY "${working_dir}"
      TIMEOUT ${timeout}
      SKIP_REGULAR_EXPRESSION
        "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
    list(APPEND tests "${test}")
  endforeach()
  set(${target}_TESTS "${tests}" PARENT_SCOPE)
endfunction()
