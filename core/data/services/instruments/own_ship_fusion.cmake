target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/own_ship_position_source.cpp ${CMAKE_CURRENT_LIST_DIR}/own_ship_position_source.h)
