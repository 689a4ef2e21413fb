qf_add_test(core_reticle_overlay_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/reticle_formatters_test.cpp)
