qf_add_test(nmea_line_buffer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nmea_line_buffer_test.cpp)
qf_add_test(nmea_stream_service_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nmea_stream_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_port_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_serial_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/loopback_ports.h ${CMAKE_CURRENT_LIST_DIR}/span_recorder.h)
