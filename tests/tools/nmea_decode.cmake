qf_add_test(nmea_decode_test SOURCES nmea_decode_test.cpp)
add_dependencies(nmea_decode_test nmea-decode)
target_compile_definitions(nmea_decode_test PRIVATE NMEA_DECODE_EXE="$<TARGET_FILE:nmea-decode>")
