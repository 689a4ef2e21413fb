# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the GNSS and AIS sentence decoders. Build with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_FUZZ=ON \
#     -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF
#   cmake --build build/fuzz -j4 --target fuzz_nmea_gnss fuzz_nmea_ais
#   build/fuzz/fuzz/fuzz_nmea_ais -max_total_time=180 -dict=fuzz/nmea.dict
# The decoders' own sources get coverage instrumentation and the address and undefined-behaviour
# sanitizers (clang 14 cannot build the coroutine code elsewhere in core with the sanitizers on,
# so QF_SANITIZE stays off in this tree).
set(_qf_nmea_decoders
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/nmea_sentence.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/gnss_position_parser.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/ais_parser.cpp
  ${CMAKE_SOURCE_DIR}/core/data/models/vessel_data.cpp)
set_source_files_properties(${_qf_nmea_decoders} TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

foreach(_qf_fuzzer gnss ais)
  add_executable(fuzz_nmea_${_qf_fuzzer} ${CMAKE_CURRENT_LIST_DIR}/nmea_${_qf_fuzzer}_fuzzer.cpp)
  qf_target_settings(fuzz_nmea_${_qf_fuzzer})
  target_compile_options(fuzz_nmea_${_qf_fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_nmea_${_qf_fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_nmea_${_qf_fuzzer} PRIVATE quillfin_core)
  set_target_properties(fuzz_nmea_${_qf_fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
