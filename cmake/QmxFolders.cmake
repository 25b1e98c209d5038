# One static library per program folder. Each records the folders it links, so the layering check
# (cmake/CheckLayers.cmake, run by CTest) compares every include line with what the folder really links.
#
# qmx_add_folder_library(<target> FOLDER <path below qmx7702> [USES <folder targets>...]
#                        [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [SOURCES ...])
# Without SOURCES the folder's own *.cpp files are the sources.
# The sanitizer presets compile each folder of the library and of the windows in unity batches: a
# sanitized compile of the library's and Qt's headers costs far more than the file's own code. dev
# keeps one object per file.
option(QMX_UNITY_LIBRARY "Compile the library's and the windows' folders in unity batches" OFF)
set(QMX_UNITY_LIBRARY_BATCH 16 CACHE STRING "Source files per unity batch")

function(qmx_add_folder_library target)
  cmake_parse_arguments(ARG "" "FOLDER" "USES;PUBLIC_LIBS;PRIVATE_LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/qmx7702")
  target_link_libraries(${target} PUBLIC ${ARG_USES} ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${target} PROPERTIES QMX_FOLDER "${ARG_FOLDER}" QMX_USES "${ARG_USES}")
  if(QMX_UNITY_LIBRARY AND ARG_FOLDER MATCHES "^ui")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QMX_UNITY_LIBRARY_BATCH})
  endif()
  set_property(GLOBAL APPEND PROPERTY QMX_FOLDER_TARGETS ${target})
endfunction()

# qmx_add_folder_tests(<target> LABEL <label> LIBS <libs>... [QT] [UNTHREADED] [DEFINITIONS ...]
#                      [SOURCES ...] [UNTHREADED_SOURCES ...])
# The folder's tests/*.cpp, the test support's main and the libraries; QMX_CORE_TEST_DATA names the
# folder's tests/data. UNTHREADED_SOURCES as qmx_add_gtest's, relative to the folder.
function(qmx_add_folder_tests target)
  cmake_parse_arguments(ARG "QT;UNTHREADED" "LABEL" "LIBS;DEFINITIONS;SOURCES;MAIN;UNTHREADED_SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  endif()
  if(NOT ARG_MAIN)
    set(ARG_MAIN "${PROJECT_SOURCE_DIR}/qmx7702/core/tests/support/test_main.cpp")
  endif()
  set(flags "")
  foreach(flag QT UNTHREADED)
    if(ARG_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  qmx_add_gtest(${target} LABEL ${ARG_LABEL} ${flags} SOURCES ${ARG_SOURCES} ${ARG_MAIN} LIBS ${ARG_LIBS}
    UNTHREADED_SOURCES ${ARG_UNTHREADED_SOURCES})
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      QMX_CORE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" ${ARG_DEFINITIONS})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  endif()
endfunction()

# Writes the folders and the folders each links directly, one line each: "<folder> <used folder>...",
# for the targets gathered in the global property `targets_property` (program or library).
function(qmx_write_folder_layers file targets_property)
  get_property(targets GLOBAL PROPERTY ${targets_property})
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} QMX_FOLDER)
    get_target_property(uses ${target} QMX_USES)
    set(line "${folder}")
    foreach(used IN LISTS uses)
      get_target_property(used_folder ${used} QMX_FOLDER)
      string(APPEND line " ${used_folder}")
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()
