# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the stored-track reader. Build with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_FUZZ=ON \
#     -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF
#   cmake --build build/fuzz -j4 --target fuzz_breadcrumbs
#   build/fuzz/fuzz/fuzz_breadcrumbs -max_total_time=180 -dict=fuzz/breadcrumbs.dict
# The codec's own source gets coverage instrumentation and the address and undefined-behaviour
# sanitizers (QF_SANITIZE stays off in this tree, see nmea.cmake).
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/data/services/location/breadcrumb_codec.cpp
  TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

add_executable(fuzz_breadcrumbs ${CMAKE_CURRENT_LIST_DIR}/breadcrumbs_fuzzer.cpp)
qf_target_settings(fuzz_breadcrumbs)
target_compile_options(fuzz_breadcrumbs PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_breadcrumbs PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_breadcrumbs PRIVATE quillfin_core)
set_target_properties(fuzz_breadcrumbs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
