# libFuzzer targets (fuzz/*.cmake). Build them in a tree of their own, with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_FUZZ=ON \
#     -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF
#   cmake --build build/fuzz -j4 --target fuzz_<name>
#   build/fuzz/fuzz/fuzz_<name> -max_total_time=180 -dict=fuzz/<topic>.dict
# QF_SANITIZE stays off in that tree: clang 14 cannot build the coroutine code elsewhere in core
# with the sanitizers on. Only the code under test gets them, through qf_fuzz_instrument.

# Gives the listed sources of quillfin_core coverage instrumentation and the address and
# undefined-behaviour sanitizers.
function(qf_fuzz_instrument)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY quillfin_core
    PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize-recover=undefined")
endfunction()

# qf_add_fuzzer(<name> [SANITIZE <list>])
#   The target fuzz_<name> from <name>_fuzzer.cpp beside the calling fragment, linked to core, in
#   build/fuzz/fuzz/. SANITIZE: the sanitizers beside "fuzzer" (default address,undefined).
function(qf_add_fuzzer name)
  cmake_parse_arguments(F "" "SANITIZE" "" ${ARGN})
  if(NOT F_SANITIZE)
    set(F_SANITIZE address,undefined)
  endif()
  set(_target fuzz_${name})
  add_executable(${_target} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzzer.cpp)
  qf_target_settings(${_target})
  target_compile_options(${_target} PRIVATE -fsanitize=fuzzer,${F_SANITIZE})
  target_link_options(${_target} PRIVATE -fsanitize=fuzzer,${F_SANITIZE})
  target_link_libraries(${_target} PRIVATE quillfin_core)
  set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
