# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the instrument links' byte decoding and line cutting (built as
# cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_nmea_lines
#   build/fuzz/fuzz/fuzz_nmea_lines -max_total_time=180 -dict=fuzz/nmea.dict
qf_fuzz_instrument(${CMAKE_SOURCE_DIR}/core/data/services/instruments/nmea_line_buffer.cpp)
qf_add_fuzzer(nmea_lines)
