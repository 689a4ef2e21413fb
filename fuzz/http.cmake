# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the local tile server's request reader. Build with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_FUZZ=ON \
#     -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF
#   cmake --build build/fuzz -j4 --target fuzz_http_request
#   build/fuzz/fuzz/fuzz_http_request -max_total_time=180 -dict=fuzz/http.dict
# The reader's own sources get coverage instrumentation and the address and undefined-behaviour
# sanitizers (clang 14 cannot build the coroutine code elsewhere in core with them).
set(_qf_http_reader
  ${CMAKE_SOURCE_DIR}/core/data/services/tiles/http_request_reader.cpp
  ${CMAKE_SOURCE_DIR}/core/utils/query_decode.cpp)
set_source_files_properties(${_qf_http_reader} TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

add_executable(fuzz_http_request ${CMAKE_CURRENT_LIST_DIR}/http_request_fuzzer.cpp)
qf_target_settings(fuzz_http_request)
target_compile_options(fuzz_http_request PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_http_request PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_http_request PRIVATE quillfin_core)
set_target_properties(fuzz_http_request PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
