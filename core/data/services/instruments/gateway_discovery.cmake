target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ais_discovery_service.cpp ${CMAKE_CURRENT_LIST_DIR}/ais_discovery_service.h)
