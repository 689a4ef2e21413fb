qf_add_test(nmea_instrument_hub_test SOURCES nmea_instrument_hub_test.cpp pty_serial_backend.h
  loopback_ports.h span_recorder.h)
