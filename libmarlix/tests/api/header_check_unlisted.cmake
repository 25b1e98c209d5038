# The header check, given a header with one more exported prototype than the list has, must fail
# and name it; the real header passes.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${HEADER}" header)
string(REPLACE "MARLIX_API uint32_t LstGetCount(void);"
               "MARLIX_API uint32_t LstGetCount(void);\nMARLIX_API uint32_t\n    LstNotListed(uint32_t idKind, uint32_t id);"
               modified "${header}")
if(modified STREQUAL header)
  message(FATAL_ERROR "found no place in the header to add a prototype")
endif()
file(WRITE "${WORK_DIR}/libmarlix.h" "${modified}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DHEADER=${WORK_DIR}/libmarlix.h" "-DEXPORT_LIST=${EXPORT_LIST}" -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the header check passed a prototype that the list lacks:\n${output}")
endif()
if(NOT output MATCHES "LstNotListed")
  message(FATAL_ERROR "the header check did not name the unlisted prototype:\n${output}")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DHEADER=${HEADER}" "-DEXPORT_LIST=${EXPORT_LIST}" -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the header check failed on the real header:\n${output}")
endif()
