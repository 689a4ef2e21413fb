target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_basemap_config.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_basemap_config.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_json_literal.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_layer_ids.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_layer_ids.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_overlay_expressions.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_overlay_expressions.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_particle_config.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_particle_config.h)
