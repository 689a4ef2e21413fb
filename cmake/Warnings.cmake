# Strict settings for our own targets only; third-party headers stay untouched.
function(qf_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
  if(QF_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CONTEXTLESS_CONNECT QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER QT_NO_FOREACH)
endfunction()

# Reads the source lists of the listed folders. Each topic in a folder keeps its own explicit list
# in "<folder>/<topic>.cmake" (paths written as ${CMAKE_CURRENT_LIST_DIR}/file.cpp), so topics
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
