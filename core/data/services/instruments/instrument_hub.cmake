target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nmea_instrument_hub.cpp ${CMAKE_CURRENT_LIST_DIR}/nmea_instrument_hub.h)
