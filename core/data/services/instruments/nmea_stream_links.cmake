target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nmea_line_buffer.cpp ${CMAKE_CURRENT_LIST_DIR}/nmea_line_buffer.h
  ${CMAKE_CURRENT_LIST_DIR}/serial_backend.h ${CMAKE_CURRENT_LIST_DIR}/serial_backend_libserialport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_serial_backend.cpp ${CMAKE_CURRENT_LIST_DIR}/terminal_serial_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/serial_port.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_port.h
  ${CMAKE_CURRENT_LIST_DIR}/nmea_stream_service.cpp ${CMAKE_CURRENT_LIST_DIR}/nmea_stream_service.h)
