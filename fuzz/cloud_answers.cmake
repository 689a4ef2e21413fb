# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the answers of the identity service and the sharing backend. Build with
# clang as described in nmea.cmake:
#   cmake --build build/fuzz -j4 --target fuzz_identity_answers fuzz_backend_answers
#   build/fuzz/fuzz/fuzz_backend_answers -max_total_time=180 -dict=fuzz/cloud_answers.dict
# The readers' own sources get coverage instrumentation with the address and undefined-behaviour
# sanitizers.
set(_qf_cloud_readers
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/identity_answers.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/backend_records.cpp
  ${CMAKE_SOURCE_DIR}/core/utils/ordered_json.cpp)
set_source_files_properties(${_qf_cloud_readers} TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

foreach(_qf_fuzzer identity backend)
  add_executable(fuzz_${_qf_fuzzer}_answers ${CMAKE_CURRENT_LIST_DIR}/${_qf_fuzzer}_answers_fuzzer.cpp)
  qf_target_settings(fuzz_${_qf_fuzzer}_answers)
  target_compile_options(fuzz_${_qf_fuzzer}_answers PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${_qf_fuzzer}_answers PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${_qf_fuzzer}_answers PRIVATE quillfin_core)
  set_target_properties(fuzz_${_qf_fuzzer}_answers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
