add_executable(l10n_locale_probe ${CMAKE_CURRENT_LIST_DIR}/locale_probe.cpp)
target_link_libraries(l10n_locale_probe PRIVATE quillfin_core)

qf_add_test(core_l10n_test SOURCES app_localizations_test.cpp locale_resolution_test.cpp)
add_dependencies(core_l10n_test l10n_locale_probe)
target_compile_definitions(core_l10n_test PRIVATE L10N_LOCALE_PROBE="$<TARGET_FILE:l10n_locale_probe>")
