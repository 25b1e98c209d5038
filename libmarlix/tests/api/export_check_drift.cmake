# The export check, given a list with one real name missing and one invented name added, must fail
# and name both.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(STRINGS "${EXPORT_LIST}" names)
list(GET names 0 dropped)
list(REMOVE_AT names 0)
list(APPEND names "LstNotAnExport")
list(JOIN names "\n" content)
file(WRITE "${WORK_DIR}/exports.txt" "${content}\n")

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DLIBRARY=${LIBRARY}" "-DEXPORT_LIST=${WORK_DIR}/exports.txt" "-DNM=${NM}"
          -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the export check passed a list that differs from the library:\n${output}")
endif()
if(NOT output MATCHES "missing from the library: LstNotAnExport")
  message(FATAL_ERROR "the export check did not name the listed name the library lacks:\n${output}")
endif()
if(NOT output MATCHES "exported but not listed: ${dropped}")
  message(FATAL_ERROR "the export check did not name the unlisted export ${dropped}:\n${output}")
endif()

# The real list passes.
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DLIBRARY=${LIBRARY}" "-DEXPORT_LIST=${EXPORT_LIST}" "-DNM=${NM}"
          -P "${CHECK_SCRIPT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "libmarlix exports match exports.txt: [0-9]+ names")
  message(FATAL_ERROR "the export check failed on the real list:\n${output}")
endif()
