# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the stored team-sharing state (links and outbox) and for realtime
# messages. Build with clang as described in nmea.cmake:
#   cmake --build build/fuzz -j4 --target fuzz_team_share_state fuzz_team_events
#   build/fuzz/fuzz/fuzz_team_share_state -max_total_time=180 -dict=fuzz/team_share.dict
#   build/fuzz/fuzz/fuzz_team_events -max_total_time=180 -dict=fuzz/team_share.dict
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/team_share_state.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/team_events_service.cpp
  TARGET_DIRECTORY quillfin_core
  PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")

foreach(_qf_fuzzer team_share_state team_events)
  add_executable(fuzz_${_qf_fuzzer} ${CMAKE_CURRENT_LIST_DIR}/${_qf_fuzzer}_fuzzer.cpp)
  qf_target_settings(fuzz_${_qf_fuzzer})
  target_compile_options(fuzz_${_qf_fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${_qf_fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${_qf_fuzzer} PRIVATE quillfin_core)
  set_target_properties(fuzz_${_qf_fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
