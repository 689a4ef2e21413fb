qf_add_test(own_ship_position_source_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_test_lines.h
  ${CMAKE_CURRENT_LIST_DIR}/own_ship_position_source_test.cpp)
