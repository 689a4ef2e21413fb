# The map surface over a native map SDK, written against our own controller interface.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/surface/native_map_controller.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/native_map_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/mapbox_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/mapbox_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/native_base_map.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/native_base_map.h)
