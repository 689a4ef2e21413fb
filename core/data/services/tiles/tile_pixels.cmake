target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rgba_image.cpp ${CMAKE_CURRENT_LIST_DIR}/rgba_image.h
  ${CMAKE_CURRENT_LIST_DIR}/habitat_envelope.cpp ${CMAKE_CURRENT_LIST_DIR}/habitat_envelope.h
  ${CMAKE_CURRENT_LIST_DIR}/productivity_scoring_service.cpp ${CMAKE_CURRENT_LIST_DIR}/productivity_scoring_service.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_colorizer.h
  ${CMAKE_CURRENT_LIST_DIR}/color_stops.cpp ${CMAKE_CURRENT_LIST_DIR}/color_stops.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_decoder.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_decoder.h
  ${CMAKE_CURRENT_LIST_DIR}/uint16_tile_colorizer.cpp ${CMAKE_CURRENT_LIST_DIR}/uint16_tile_colorizer.h
  ${CMAKE_CURRENT_LIST_DIR}/colour_maps.cpp ${CMAKE_CURRENT_LIST_DIR}/colour_maps.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_registries.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_registries.h
  ${CMAKE_CURRENT_LIST_DIR}/terrain_dem_tile_service.cpp ${CMAKE_CURRENT_LIST_DIR}/terrain_dem_tile_service.h
  ${CMAKE_CURRENT_LIST_DIR}/productivity_sources.cpp ${CMAKE_CURRENT_LIST_DIR}/productivity_sources.h
  ${CMAKE_CURRENT_LIST_DIR}/productivity_tile_service.cpp ${CMAKE_CURRENT_LIST_DIR}/productivity_tile_service.h)
