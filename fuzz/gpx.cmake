# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the GPX reader (built as cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_gpx_importer
#   build/fuzz/fuzz/fuzz_gpx_importer -max_total_time=180 -dict=fuzz/gpx.dict tests/fixtures/gpx
qf_fuzz_instrument(${CMAKE_SOURCE_DIR}/core/data/services/sharing/gpx_importer.cpp)
qf_add_fuzzer(gpx_importer)
