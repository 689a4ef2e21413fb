# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the answers of the identity service and the sharing backend (built as
# cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_identity_answers fuzz_backend_answers
#   build/fuzz/fuzz/fuzz_backend_answers -max_total_time=180 -dict=fuzz/cloud_answers.dict
qf_fuzz_instrument(
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/identity_answers.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/backend_records.cpp
  ${CMAKE_SOURCE_DIR}/core/utils/ordered_json.cpp)
qf_add_fuzzer(identity_answers)
qf_add_fuzzer(backend_answers)
