# Reading the export list; shared by the build and the check scripts.

# The symbols of the list, in order; blank lines are skipped.
function(marlix_read_export_list list out)
  file(STRINGS "${list}" lines)
  set(symbols "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND symbols "${line}")
    endif()
  endforeach()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

# The function name behind a symbol: a decorated name _Z<length><name>... gives its name, a plain
# name itself.
function(marlix_plain_name symbol out)
  set(plain "${symbol}")
  if(symbol MATCHES "^_Z([0-9]+)")
    string(LENGTH "${CMAKE_MATCH_0}" prefix)
    string(SUBSTRING "${symbol}" ${prefix} ${CMAKE_MATCH_1} plain)
  endif()
  set(${out} "${plain}" PARENT_SCOPE)
endfunction()
