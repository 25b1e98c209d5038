# qmx_add_gtest(<target> LABEL <label>... SOURCES ... [LIBS ...] [QT] [SERIAL] [UNTHREADED]
#               [UNTHREADED_SOURCES ...] [SLOW_TEST <name> SLOW_SOURCES ...] [ENVIRONMENT VAR=value...])
# One GoogleTest binary per component; each test case becomes one CTest test carrying the
# component labels, or under QMX_GTEST_PER_SUITE each test suite (cmake/QmxGTestSuites.cmake).
# QT marks binaries that need a (headless) Qt platform; SERIAL runs the tests of every binary so
# marked one at a time, each beside other tests, and starts them before the others: they mostly
# wait on emulated real time, so the other cores fill that wait, and starting them first keeps the
# run from ending on a row of them. A build without QMX_UNTHREADED_TESTS leaves out what starts no
# thread, in its own process or any it starts (scripts/threaded-test-files.py finds it): binaries
# marked UNTHREADED, and of the others the test files (of SOURCES or SLOW_SOURCES) listed in
# UNTHREADED_SOURCES. What is not marked is taken to start threads. SLOW_SOURCES are real-time cases
# compiled into the same binary but run as the one CTest test <name>, labelled slow.
if(QMX_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The test properties of SERIAL, for tests added otherwise that wait on emulated real time too.
set(QMX_ONE_AT_A_TIME RESOURCE_LOCK qmx_serial_tests COST 1000)

# The sanitizer presets compile the tests' own code without optimisation, which takes about a
# quarter off its compile time there, while the code under test keeps the preset's level.
set(QMX_TEST_CODE_OPTIONS "" CACHE STRING "Compile options for the tests' own code, after the preset's")
# ThreadSanitizer has nothing to see in a test that never starts a thread.
option(QMX_UNTHREADED_TESTS "Build the test binaries and files whose tests start no thread" ON)
# A sanitized process takes far longer to start than most cases take to run.
option(QMX_GTEST_PER_SUITE "One CTest test per GoogleTest suite instead of per case" OFF)

# CI compiles each test binary's own files in batches, one compiler run per batch, so the large
# headers (gtest, Qt, the library) are parsed once a batch rather than once a file. dev keeps one
# object per file, where a file that misses an include must show it.
option(QMX_UNITY_TESTS "Compile the test binaries' own sources in unity batches" OFF)
set(QMX_UNITY_TESTS_BATCH 16 CACHE STRING "Test files per unity batch")

function(qmx_unity_test_sources target)
  if(QMX_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QMX_UNITY_TESTS_BATCH})
    # GCC takes every file of a batch for a header and warns of fixtures in anonymous namespaces,
    # which are sound in a source file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Test code: sources of the tests and of their doubles, never the code under test.
function(qmx_test_code target)
  separate_arguments(options UNIX_COMMAND "${QMX_TEST_CODE_OPTIONS}")
  target_compile_options(${target} PRIVATE ${options})
endfunction()

# The gtest filter naming every TEST, TEST_F and TEST_P case of the sources.
function(qmx_gtest_cases_filter out)
  set(cases "")
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" lines REGEX "^[ \t]*TEST(_F|_P)?[ \t]*\\(")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*TEST(_F|_P)?[ \t]*\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
        if(CMAKE_MATCH_1 STREQUAL "_P")
          list(APPEND cases "*${CMAKE_MATCH_2}.${CMAKE_MATCH_3}/*")
        else()
          list(APPEND cases "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        endif()
      endif()
    endforeach()
  endforeach()
  list(JOIN cases ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# Makes each path of the list variable absolute (against the current source folder) and normal.
function(qmx_absolute_paths list_variable)
  set(paths "")
  foreach(path IN LISTS ${list_variable})
    cmake_path(ABSOLUTE_PATH path NORMALIZE)
    list(APPEND paths "${path}")
  endforeach()
  set(${list_variable} "${paths}" PARENT_SCOPE)
endfunction()

function(qmx_add_gtest target)
  if(NOT QMX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;SERIAL;UNTHREADED" "SLOW_TEST"
    "LABEL;SOURCES;LIBS;SLOW_SOURCES;UNTHREADED_SOURCES;ENVIRONMENT" ${ARGN})
  if(ARG_UNTHREADED AND NOT QMX_UNTHREADED_TESTS)
    return()
  endif()
  qmx_absolute_paths(ARG_SOURCES)
  qmx_absolute_paths(ARG_SLOW_SOURCES)
  qmx_absolute_paths(ARG_UNTHREADED_SOURCES)
  foreach(source IN LISTS ARG_UNTHREADED_SOURCES)
    if(NOT source IN_LIST ARG_SOURCES AND NOT source IN_LIST ARG_SLOW_SOURCES)
      message(FATAL_ERROR "${target}: ${source} is listed unthreaded but is none of its sources")
    endif()
  endforeach()
  if(NOT QMX_UNTHREADED_TESTS AND ARG_UNTHREADED_SOURCES)
    list(REMOVE_ITEM ARG_SOURCES ${ARG_UNTHREADED_SOURCES})
    list(REMOVE_ITEM ARG_SLOW_SOURCES ${ARG_UNTHREADED_SOURCES})
  endif()
  set(sources "")
  set(mains "")
  foreach(source IN LISTS ARG_SOURCES)
    get_property(main GLOBAL PROPERTY "QMX_TEST_MAIN:${source}")
    if(main)
      list(APPEND mains ${main})
    else()
      list(APPEND sources "${source}")
    endif()
  endforeach()
  if(NOT sources AND NOT ARG_SLOW_SOURCES)
    return()
  endif()
  add_executable(${target} ${sources} ${ARG_SLOW_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${mains} GTest::gmock GTest::gtest)
  qmx_test_code(${target})
  qmx_unity_test_sources(${target})
  set(env "QMX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENVIRONMENT})
  set(filter_args "")
  if(ARG_SLOW_SOURCES)
    qmx_gtest_cases_filter(slow_filter ${ARG_SLOW_SOURCES})
    if(slow_filter STREQUAL "")
      message(FATAL_ERROR "${target}: no TEST, TEST_F or TEST_P case found in ${ARG_SLOW_SOURCES}")
    endif()
    set(filter_args TEST_FILTER "-${slow_filter}")
    add_test(NAME ${ARG_SLOW_TEST} COMMAND ${target} "--gtest_filter=${slow_filter}")
    # A high cost starts it among the first, so that the run does not end on it.
    set_tests_properties(${ARG_SLOW_TEST} PROPERTIES LABELS "${ARG_LABEL};slow" TIMEOUT 600
      ENVIRONMENT "${env}" COST 500)
  endif()
  if(QMX_GTEST_PER_SUITE)
    qmx_discover_gtest_suites(${target} "${filter_args}")
  else()
    gtest_discover_tests(${target}
      ${filter_args}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600)
  endif()
  # Test discovery hands its PROPERTIES on as one flat list, so a second label or environment entry
  # would become a property name of its own. The lists are set on the discovered tests instead, by a
  # file CTest reads after the discovery's.
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  set(serial "")
  if(ARG_SERIAL)
    list(JOIN QMX_ONE_AT_A_TIME " " serial)
    set(serial " ${serial}")
  endif()
  file(WRITE "${properties_file}"
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS [==[${ARG_LABEL}]==] ENVIRONMENT [==[${env}]==]${serial})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# Registers <target>'s suites when CTest starts (as gtest_discover_tests' PRE_TEST mode does its
# cases). Every such binary of the build goes into one index, so that each can see the suite names of
# the others: the index is written once the whole project is configured.
set(QMX_GTEST_SUITE_INDEX "${CMAKE_BINARY_DIR}/gtest_suite_binaries.txt")
set(QMX_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QmxGTestSuites.cmake")
function(qmx_discover_gtest_suites target filter_args)
  set(filter "")
  if(filter_args)
    list(GET filter_args 1 filter)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set_property(GLOBAL APPEND PROPERTY QMX_GTEST_SUITE_BINARIES
    "${target}|$<TARGET_FILE:${target}>|${filter}|${base}_suites.txt")
  get_property(deferred GLOBAL PROPERTY QMX_GTEST_SUITE_INDEX_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY QMX_GTEST_SUITE_INDEX_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL qmx_write_gtest_suite_index)
  endif()
  file(WRITE "${base}_suites_include.cmake"
    "include([==[${QMX_GTEST_SUITES_SCRIPT}]==])\n"
    "qmx_gtest_add_suites([==[${target}]==] [==[${QMX_GTEST_SUITE_INDEX}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()

function(qmx_write_gtest_suite_index)
  get_property(binaries GLOBAL PROPERTY QMX_GTEST_SUITE_BINARIES)
  list(JOIN binaries "\n" content)
  file(GENERATE OUTPUT "${QMX_GTEST_SUITE_INDEX}" CONTENT "${content}\n")
endfunction()

# qmx_add_test_main(<target> <source> [LIBS ...])
# A test main compiled once: every qmx_add_gtest that names <source> among its sources links <target>
# in its place.
function(qmx_add_test_main target source)
  if(NOT QMX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${target} OBJECT "${source}")
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} GTest::gtest)
  qmx_test_code(${target})
  cmake_path(ABSOLUTE_PATH source NORMALIZE OUTPUT_VARIABLE path)
  set_property(GLOBAL PROPERTY "QMX_TEST_MAIN:${path}" ${target})
endfunction()
