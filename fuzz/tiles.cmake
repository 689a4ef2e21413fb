# libFuzzer targets of the tile pixel code: PNG bytes straight in, and arbitrary pixels through
# every decoder, colouriser and renderer. Configure with clang and without QF_SANITIZE (clang 14
# cannot compile our coroutines with UBSan); these targets bring AddressSanitizer themselves.
target_compile_options(quillfin_core PRIVATE -fsanitize=fuzzer-no-link,address)
foreach(_fuzzer tile_png tile_pixels)
  add_executable(fuzz_${_fuzzer} ${CMAKE_CURRENT_LIST_DIR}/${_fuzzer}_fuzzer.cpp)
  qf_target_settings(fuzz_${_fuzzer})
  target_compile_options(fuzz_${_fuzzer} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_${_fuzzer} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_${_fuzzer} PRIVATE quillfin_core)
  set_target_properties(fuzz_${_fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
