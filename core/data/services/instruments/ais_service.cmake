target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vessel_table.cpp ${CMAKE_CURRENT_LIST_DIR}/vessel_table.h
  ${CMAKE_CURRENT_LIST_DIR}/ais_service.cpp ${CMAKE_CURRENT_LIST_DIR}/ais_service.h)
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vessel_json.cpp ${CMAKE_CURRENT_LIST_DIR}/vessel_json.h)
