qf_add_test(instruments_run_test SOURCES
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/instruments/nmea_test_lines.h
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/instruments/loopback_ports.h
  instruments_run_test.cpp)
add_dependencies(instruments_run_test instruments-run)
target_compile_definitions(instruments_run_test PRIVATE INSTRUMENTS_RUN_EXE="$<TARGET_FILE:instruments-run>")
