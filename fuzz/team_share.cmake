# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer targets for the stored team-sharing state (links and outbox) and for realtime
# messages (built as cmake/Fuzzers.cmake says):
#   cmake --build build/fuzz -j4 --target fuzz_team_share_state fuzz_team_events
#   build/fuzz/fuzz/fuzz_team_share_state -max_total_time=180 -dict=fuzz/team_share.dict
#   build/fuzz/fuzz/fuzz_team_events -max_total_time=180 -dict=fuzz/team_share.dict
qf_fuzz_instrument(
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/team_share_state.cpp
  ${CMAKE_SOURCE_DIR}/core/data/services/sharing/team_events_service.cpp)
qf_add_fuzzer(team_share_state)
qf_add_fuzzer(team_events)
