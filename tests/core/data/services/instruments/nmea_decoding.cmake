qf_add_test(nmea_decoding_test SOURCES nmea_test_lines.h gnss_position_parser_test.cpp
  ais_parser_test.cpp)
