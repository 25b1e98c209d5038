# cmake -DLIBRARY=<shared library> -DEXPORT_LIST=<exports.txt> -DNM=<nm> -P MarlixCheckExports.cmake
# Fails naming every listed symbol the library does not define and every defined one the list lacks.
include("${CMAKE_CURRENT_LIST_DIR}/MarlixExportList.cmake")

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result ERROR_VARIABLE nm_error)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${nm_error}")
endif()

string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(defined "")
foreach(line IN LISTS nm_lines)
  # "<address> <type> <name>"; a versioned name carries @ and the version.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()

marlix_read_export_list("${EXPORT_LIST}" listed)
set(missing "${listed}")
if(defined)
  list(REMOVE_ITEM missing ${defined})
endif()
set(extra "${defined}")
if(listed)
  list(REMOVE_ITEM extra ${listed})
endif()

get_filename_component(library_name "${LIBRARY}" NAME)
get_filename_component(list_name "${EXPORT_LIST}" NAME)
if(missing OR extra)
  set(report "")
  foreach(name IN LISTS missing)
    string(APPEND report "\n  missing from the library: ${name}")
  endforeach()
  foreach(name IN LISTS extra)
    string(APPEND report "\n  exported but not listed: ${name}")
  endforeach()
  message(FATAL_ERROR "${library_name} exports do not match ${list_name}:${report}")
endif()
list(LENGTH listed count)
message("libmarlix exports match ${list_name}: ${count} names")
