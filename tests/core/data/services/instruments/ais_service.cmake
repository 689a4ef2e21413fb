qf_add_test(ais_service_test SOURCES nmea_test_lines.h span_recorder.h ais_service_test.cpp)
