# Strict settings for our own targets only; third-party headers stay untouched.
function(qf_target_settings target)
  # Params structs are built with designated initializers that leave their defaults out.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)
  if(QF_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CONTEXTLESS_CONNECT QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER QT_NO_FOREACH)
endfunction()

# Reads the source lists of the listed folders. Each topic in a folder keeps its own explicit list
# in "<folder>/<topic>.cmake" (names relative to that folder, see qf_target_units), so topics
# never share a list file. A folder with a CMakeLists.txt of its own is added as a subdirectory.
macro(qf_add_areas)
  foreach(_area ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_area}/CMakeLists.txt")
      add_subdirectory(${_area})
    else()
      file(GLOB _qf_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${_area}/*.cmake")
      list(SORT _qf_fragments)
      foreach(_fragment ${_qf_fragments})
        include(${_fragment})
      endforeach()
    endif()
  endforeach()
endmacro()

# qf_sources_here(<out> <name>...)
#   Sets <out> to the names resolved against the folder of the list file being read: inside a
#   function that is the fragment or CMakeLists.txt that called it, not the file defining it.
#   Absolute paths and names holding a generator expression pass through unchanged.
function(qf_sources_here out)
  set(_paths)
  foreach(_name IN LISTS ARGN)
    if(IS_ABSOLUTE "${_name}" OR _name MATCHES "\\$<")
      list(APPEND _paths "${_name}")
    else()
      list(APPEND _paths "${CMAKE_CURRENT_LIST_DIR}/${_name}")
    endif()
  endforeach()
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# qf_target_units(<target> [UNITS <unit>...] [FILES <file>...] ...)
#   Adds private sources to <target>, named relative to the calling fragment's folder: a unit
#   "dir/name" stands for dir/name.cpp and dir/name.h, a file for itself. The keywords may
#   alternate, so the list keeps its order:
#     qf_target_units(quillfin_core UNITS tracing telemetry_export FILES otlp_trace.proto)
function(qf_target_units target)
  set(_kind "")
  set(_names)
  foreach(_arg IN LISTS ARGN)
    if(_arg STREQUAL "UNITS" OR _arg STREQUAL "FILES")
      set(_kind ${_arg})
    elseif(_kind STREQUAL "UNITS")
      list(APPEND _names ${_arg}.cpp ${_arg}.h)
    elseif(_kind STREQUAL "FILES")
      list(APPEND _names ${_arg})
    else()
      message(FATAL_ERROR "qf_target_units(${target}): \"${_arg}\" comes before UNITS or FILES")
    endif()
  endforeach()
  qf_sources_here(_sources ${_names})
  target_sources(${target} PRIVATE ${_sources})
endfunction()
