qf_add_test(nmea_decoding_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_test_lines.h
  ${CMAKE_CURRENT_LIST_DIR}/gnss_position_parser_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ais_parser_test.cpp)
