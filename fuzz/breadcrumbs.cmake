# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the stored-track reader (built as cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_breadcrumbs
#   build/fuzz/fuzz/fuzz_breadcrumbs -max_total_time=180 -dict=fuzz/breadcrumbs.dict
qf_fuzz_instrument(${CMAKE_SOURCE_DIR}/core/data/services/location/breadcrumb_codec.cpp)
qf_add_fuzzer(breadcrumbs)
