target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nmea_source_config.cpp ${CMAKE_CURRENT_LIST_DIR}/nmea_source_config.h
  ${CMAKE_CURRENT_LIST_DIR}/nav_failover_matrix.cpp ${CMAKE_CURRENT_LIST_DIR}/nav_failover_matrix.h
  ${CMAKE_CURRENT_LIST_DIR}/instrument_config_store.cpp ${CMAKE_CURRENT_LIST_DIR}/instrument_config_store.h)
