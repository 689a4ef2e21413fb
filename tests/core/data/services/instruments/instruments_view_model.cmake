qf_add_test(instruments_view_model_test SOURCES nmea_test_lines.h span_recorder.h
  pty_serial_backend.h
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/fake_location_platform.h
  instruments_view_model_test.cpp)
