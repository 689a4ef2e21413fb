# libFuzzer targets of the tile pixel code: PNG bytes straight in, and arbitrary pixels through
# every decoder, colouriser and renderer. Configure with clang and without QF_SANITIZE (clang 14
# cannot compile our coroutines with UBSan); these targets bring AddressSanitizer themselves.
target_compile_options(quillfin_core PRIVATE -fsanitize=fuzzer-no-link,address)
qf_add_fuzzer(tile_png SANITIZE address)
qf_add_fuzzer(tile_pixels SANITIZE address)
