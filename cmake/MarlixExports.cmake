# The instrument library's exported names come from one list, src/api/exports.txt: one symbol per
# line, C++ functions under their decorated names. From it come the linker's version script, a C
# file that takes the address of every plain-named export through the public header, and the name
# tables of the tests. Every shared library built from the library's sources is checked against it.

set(MARLIX_INTERFACE_VERSION 0.7.2.2)
set(MARLIX_SOVERSION 0)
set(MARLIX_CHECK_EXPORTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/MarlixCheckExports.cmake")
set(MARLIX_CHECK_HEADER_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/MarlixCheckHeader.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/MarlixExportList.cmake")

# marlix_generate_export_files(<list> <header> <output dir>)
# Writes marlix.map, marlix_exports.inc (MARLIX_EXPORT_C(name) for plain names, MARLIX_EXPORT_CXX(name)
# for decorated ones), marlix_export_names.inc (every symbol as a C string) and marlix_export_refs.c.
# Sets MARLIX_EXPORT_COUNT and MARLIX_VERSION_SCRIPT in the caller's scope.
function(marlix_generate_export_files list header outdir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  marlix_read_export_list("${list}" symbols)
  set(map "")
  set(table "")
  set(names "")
  foreach(symbol IN LISTS symbols)
    string(APPEND map "    ${symbol};\n")
    string(APPEND names "    \"${symbol}\",\n")
    marlix_plain_name("${symbol}" plain)
    if(plain STREQUAL symbol)
      string(APPEND table "MARLIX_EXPORT_C(${symbol})\n")
    else()
      string(APPEND table "MARLIX_EXPORT_CXX(${plain})\n")
    endif()
  endforeach()
  # An anonymous node: a named one would put its own name into the dynamic symbol table.
  file(CONFIGURE OUTPUT "${outdir}/marlix.map" CONTENT "{\n  global:\n${map}  local: *;\n};\n")
  file(CONFIGURE OUTPUT "${outdir}/marlix_exports.inc" CONTENT "${table}")
  file(CONFIGURE OUTPUT "${outdir}/marlix_export_names.inc" CONTENT "${names}")
  file(CONFIGURE OUTPUT "${outdir}/marlix_export_refs.c" @ONLY CONTENT
"/* Fails to compile when the header lacks an export, and to link when the library does. */
#include \"libmarlix.h\"

typedef void (*AnyFunction)(void);
#define MARLIX_EXPORT_C(name) (AnyFunction)&name,
#define MARLIX_EXPORT_CXX(name)

static AnyFunction const exports[] = {
#include \"marlix_exports.inc\"
    0};

int main(void) {
    volatile AnyFunction first = exports[0];
    return first == 0;
}
")
  list(LENGTH symbols count)
  set(MARLIX_EXPORT_COUNT ${count} PARENT_SCOPE)
  set(MARLIX_VERSION_SCRIPT "${outdir}/marlix.map" PARENT_SCOPE)
endfunction()

# marlix_shared_library_identity(<target> <list> <version script>)
# The SONAME and file version of the library, its version script, and the comparison of its dynamic
# symbols with the list after every link.
function(marlix_shared_library_identity target list version_script)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME marlix
    VERSION ${MARLIX_INTERFACE_VERSION}
    SOVERSION ${MARLIX_SOVERSION}
    LINK_DEPENDS "${version_script}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${version_script}" ${QMX_LINK_NO_UNDEFINED})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DLIBRARY=$<TARGET_FILE:${target}>" "-DEXPORT_LIST=${list}"
            "-DNM=${CMAKE_NM}" -P "${MARLIX_CHECK_EXPORTS_SCRIPT}"
    VERBATIM)
endfunction()
