qf_add_test(l10n_gen_test SOURCES l10n_gen_test.cpp)
add_dependencies(l10n_gen_test qf_l10n_gen)
target_compile_definitions(l10n_gen_test PRIVATE L10N_GEN="$<TARGET_FILE:qf_l10n_gen>")
