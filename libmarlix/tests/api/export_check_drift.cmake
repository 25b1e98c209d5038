# The export check, given a list with one real name missing and one invented name added, must fail
# and name both; the real list passes.
include("${CMAKE_CURRENT_LIST_DIR}/expect_check.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(STRINGS "${EXPORT_LIST}" names)
list(GET names 0 dropped)
list(REMOVE_AT names 0)
list(APPEND names "LstNotAnExport")
list(JOIN names "\n" content)
file(WRITE "${WORK_DIR}/exports.txt" "${content}\n")

expect_check("the export check of a drifted list" FAIL "${CHECK_SCRIPT}"
  DEFINES "-DLIBRARY=${LIBRARY}" "-DEXPORT_LIST=${WORK_DIR}/exports.txt" "-DNM=${NM}"
  SAYS "missing from the library: LstNotAnExport" "exported but not listed: ${dropped}")
expect_check("the export check of the real list" PASS "${CHECK_SCRIPT}"
  DEFINES "-DLIBRARY=${LIBRARY}" "-DEXPORT_LIST=${EXPORT_LIST}" "-DNM=${NM}"
  SAYS "libmarlix exports match exports.txt: [0-9]+ names")
