qf_add_test(instruments_view_model_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_test_lines.h ${CMAKE_CURRENT_LIST_DIR}/span_recorder.h
  ${CMAKE_CURRENT_LIST_DIR}/pty_serial_backend.h
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/fake_location_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/instruments_view_model_test.cpp)
