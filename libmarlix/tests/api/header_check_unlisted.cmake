# The header check, given a header with one more exported prototype than the list has, must fail
# and name it; the real header passes.
include("${CMAKE_CURRENT_LIST_DIR}/expect_check.cmake")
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

expect_check("the header check of a header with an unlisted prototype" FAIL "${CHECK_SCRIPT}"
  DEFINES "-DHEADER=${WORK_DIR}/libmarlix.h" "-DEXPORT_LIST=${EXPORT_LIST}" SAYS "LstNotListed")
expect_check("the header check of the real header" PASS "${CHECK_SCRIPT}"
  DEFINES "-DHEADER=${HEADER}" "-DEXPORT_LIST=${EXPORT_LIST}")
