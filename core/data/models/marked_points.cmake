target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/map_annotation.cpp ${CMAKE_CURRENT_LIST_DIR}/map_annotation.h
  ${CMAKE_CURRENT_LIST_DIR}/map_route.cpp ${CMAKE_CURRENT_LIST_DIR}/map_route.h
  ${CMAKE_CURRENT_LIST_DIR}/ordered_table.h)
