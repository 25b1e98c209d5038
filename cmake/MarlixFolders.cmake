# One static library per folder of the instrument library. Each records the folders it links, so the
# layering check (cmake/CheckLayers.cmake, run by CTest) compares every include line of libmarlix/src
# and libmarlix/emulator with what the folder really links.
#
# marlix_add_folder_library(<target> FOLDER <path below libmarlix/src, or emulator[/...]> [OBJECT]
#                           [USES <folder targets>...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [SOURCES ...])
# Without SOURCES the folder's own *.cpp files are the sources. OBJECT: the exported functions, whose
# objects a static library would leave out of the shared library.


function(marlix_add_folder_library target)
  cmake_parse_arguments(ARG "OBJECT" "FOLDER" "USES;PUBLIC_LIBS;PRIVATE_LIBS;SOURCES" ${ARGN})
  if(ARG_FOLDER MATCHES "^emulator")
    set(folder_dir "${PROJECT_SOURCE_DIR}/libmarlix/${ARG_FOLDER}")
  else()
    set(folder_dir "${PROJECT_SOURCE_DIR}/libmarlix/src/${ARG_FOLDER}")
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${folder_dir}/*.cpp")
  endif()
  if(ARG_OBJECT)
    add_library(${target} OBJECT ${ARG_SOURCES})
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/libmarlix/src" "${PROJECT_SOURCE_DIR}/libmarlix/include")
  target_link_libraries(${target} PUBLIC ${ARG_USES} ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set_target_properties(${target} PROPERTIES QMX_FOLDER "${ARG_FOLDER}" QMX_USES "${ARG_USES}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(QMX_UNITY_LIBRARY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QMX_UNITY_LIBRARY_BATCH})
  endif()
  set_property(GLOBAL APPEND PROPERTY MARLIX_FOLDER_TARGETS ${target})
endfunction()
