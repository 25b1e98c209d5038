# qmx_add_gtest(<target> LABEL <label>... SOURCES ... [LIBS ...] [QT] [SERIAL])
# One GoogleTest binary per component; each test case becomes one CTest test carrying the
# component labels. QT marks binaries that need a (headless) Qt platform; SERIAL runs each of its
# tests with no other test beside it.
if(QMX_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(qmx_add_gtest target)
  if(NOT QMX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;SERIAL" "" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  set(env "QMX_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600)
  # Test discovery hands its PROPERTIES on as one flat list, so a second label or environment entry
  # would become a property name of its own. The lists are set on the discovered tests instead, by a
  # file CTest reads after the discovery's.
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  set(serial "")
  if(ARG_SERIAL)
    set(serial " RUN_SERIAL TRUE")
  endif()
  file(WRITE "${properties_file}"
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS [==[${ARG_LABEL}]==] ENVIRONMENT [==[${env}]==]${serial})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()
