# Installs the libmarlix component into a fresh prefix, builds a C99 program with the flags that
# pkg-config gives for it and runs it against the installed library.
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}\n${error}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component libmarlix --prefix "${prefix}")
file(GLOB_RECURSE pc_files "${prefix}/*/libmarlix.pc")
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed libmarlix.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")

run("pkg-config --modversion" pkg-config --modversion libmarlix)
string(STRIP "${output}" version)
if(NOT version STREQUAL "0.7.2.2")
  message(FATAL_ERROR "pkg-config reports version '${version}'")
endif()
run("pkg-config --cflags --libs" pkg-config --cflags --libs libmarlix)
string(STRIP "${output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")

run("compiling the consumer" "${C_COMPILER}" ${c_flags} -std=c99 -Wall -Wextra -Wpedantic -Werror
    "${PROGRAM}" -o "${WORK_DIR}/consumer" ${pc_flags} ${linker_flags})

get_filename_component(lib_dir "${pc_dir}" DIRECTORY)
run("running the consumer" "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${lib_dir}" "${WORK_DIR}/consumer")
if(NOT output MATCHES "version=0x0000000700020002")
  message(FATAL_ERROR "the consumer printed:\n${output}")
endif()

# The consumer was linked by the SONAME, so it keeps working when the library's file version changes.
run("readelf" readelf -d "${WORK_DIR}/consumer")
if(NOT output MATCHES "Shared library: \\[libmarlix\\.so\\.0\\]")
  message(FATAL_ERROR "the consumer does not depend on libmarlix.so.0:\n${output}")
endif()
