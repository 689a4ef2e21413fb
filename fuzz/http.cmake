# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the local tile server's request reader (built as cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_http_request
#   build/fuzz/fuzz/fuzz_http_request -max_total_time=180 -dict=fuzz/http.dict
qf_fuzz_instrument(
  ${CMAKE_SOURCE_DIR}/core/data/services/tiles/http_request_reader.cpp
  ${CMAKE_SOURCE_DIR}/core/utils/query_decode.cpp)
qf_add_fuzzer(http_request)
