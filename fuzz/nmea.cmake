# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the GNSS and AIS sentence decoders (built as cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_nmea_gnss fuzz_nmea_ais
#   build/fuzz/fuzz/fuzz_nmea_ais -max_total_time=180 -dict=fuzz/nmea.dict
qf_fuzz_instrument(
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/nmea_sentence.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/gnss_position_parser.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/instruments/ais_parser.cpp
  ${CMAKE_SOURCE_DIR}/core/data/models/vessel_data.cpp)
qf_add_fuzzer(nmea_gnss)
qf_add_fuzzer(nmea_ais)
