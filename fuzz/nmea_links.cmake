# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the instrument links' byte decoding and line cutting. Build as in
# nmea.cmake, then:
#   cmake --build build/fuzz -j4 --target fuzz_nmea_lines
#   build/fuzz/fuzz/fuzz_nmea_lines -max_total_time=180 -dict=fuzz/nmea.dict
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/data/services/instruments/nmea_line_buffer.cpp
  TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

add_executable(fuzz_nmea_lines ${CMAKE_CURRENT_LIST_DIR}/nmea_lines_fuzzer.cpp)
qf_target_settings(fuzz_nmea_lines)
target_compile_options(fuzz_nmea_lines PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_nmea_lines PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_nmea_lines PRIVATE quillfin_core)
set_target_properties(fuzz_nmea_lines PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
