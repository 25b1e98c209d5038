# expect_check(<what> PASS|FAIL <check script> DEFINES -D... [SAYS <regex>...])
# Runs a build check script and fails unless it passes or fails as expected and its output matches
# every regex.
function(expect_check what expectation script)
  cmake_parse_arguments(ARG "" "" "DEFINES;SAYS" ${ARGN})
  execute_process(COMMAND "${CMAKE_COMMAND}" ${ARG_DEFINES} -P "${script}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expectation STREQUAL "FAIL" AND result EQUAL 0)
    message(FATAL_ERROR "${what} passed:\n${output}")
  elseif(expectation STREQUAL "PASS" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
  foreach(pattern IN LISTS ARG_SAYS)
    if(NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "${what} did not say '${pattern}':\n${output}")
    endif()
  endforeach()
endfunction()
