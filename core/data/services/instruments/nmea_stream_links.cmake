qf_target_units(quillfin_core
  UNITS nmea_line_buffer
  FILES serial_backend.h serial_backend_libserialport.cpp
  UNITS terminal_serial_backend serial_port nmea_stream_service)
