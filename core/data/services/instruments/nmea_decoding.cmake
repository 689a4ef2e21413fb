target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nmea_sentence.cpp ${CMAKE_CURRENT_LIST_DIR}/nmea_sentence.h
  ${CMAKE_CURRENT_LIST_DIR}/gnss_position_parser.cpp ${CMAKE_CURRENT_LIST_DIR}/gnss_position_parser.h
  ${CMAKE_CURRENT_LIST_DIR}/ais_parser.cpp ${CMAKE_CURRENT_LIST_DIR}/ais_parser.h)
