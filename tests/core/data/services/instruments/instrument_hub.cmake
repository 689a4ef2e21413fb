qf_add_test(nmea_instrument_hub_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_instrument_hub_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_serial_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/loopback_ports.h ${CMAKE_CURRENT_LIST_DIR}/span_recorder.h)
