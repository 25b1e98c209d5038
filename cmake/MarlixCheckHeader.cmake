# cmake -DHEADER=<libmarlix.h> -DEXPORT_LIST=<exports.txt> [-DSTAMP=<file>] -P MarlixCheckHeader.cmake
# Fails naming every function the header declares for export that the list lacks.
include("${CMAKE_CURRENT_LIST_DIR}/MarlixExportList.cmake")

file(READ "${HEADER}" header)
# Declarations may span lines; each exported one starts a line with the export macro.
string(REGEX MATCHALL "\nMARLIX_API[ \t]+[^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*\\(" declarations "${header}")
set(declared "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^.*[ *]([A-Za-z_][A-Za-z0-9_]*)[ \t\r\n]*\\($" "\\1" name "${declaration}")
  list(APPEND declared "${name}")
endforeach()

marlix_read_export_list("${EXPORT_LIST}" listed)
set(listed_names "")
foreach(symbol IN LISTS listed)
  marlix_plain_name("${symbol}" plain)
  list(APPEND listed_names "${plain}")
endforeach()

set(unlisted "${declared}")
if(listed_names)
  list(REMOVE_ITEM unlisted ${listed_names})
endif()
if(unlisted)
  list(JOIN unlisted ", " names)
  get_filename_component(header_name "${HEADER}" NAME)
  message(FATAL_ERROR "${header_name} declares functions that the export list lacks: ${names}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
