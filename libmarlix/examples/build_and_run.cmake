# cmake -DC_COMPILER=... -DC_FLAGS=... -DLINKER_FLAGS=... -DSOURCE=<program.c> -DINCLUDE_DIR=...
#       -DLIBRARY_DIR=<folder of libmarlix.so> -DWORK_DIR=... -P build_and_run.cmake
# Compiles one example as C99 with every warning an error, links it against the library and runs it;
# the example's exit status is the verdict.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${SOURCE}" NAME_WE)
set(program "${WORK_DIR}/${name}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")

execute_process(
  COMMAND "${C_COMPILER}" ${c_flags} -std=c99 -Wall -Wextra -Wpedantic -Werror "-I${INCLUDE_DIR}" "${SOURCE}"
          -o "${program}" "-L${LIBRARY_DIR}" -lmarlix -lm "-Wl,-rpath,${LIBRARY_DIR}" ${linker_flags}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "compiling ${name} failed (${result}):\n${output}")
endif()

execute_process(COMMAND "${program}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name} ended with ${result}")
endif()
