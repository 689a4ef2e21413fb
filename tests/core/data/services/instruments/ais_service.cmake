qf_add_test(ais_service_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_test_lines.h ${CMAKE_CURRENT_LIST_DIR}/span_recorder.h
  ${CMAKE_CURRENT_LIST_DIR}/ais_service_test.cpp)
