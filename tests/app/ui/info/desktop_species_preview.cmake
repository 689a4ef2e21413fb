qf_add_test(app_desktop_species_preview_test WEBVIEW SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_species_preview_test.cpp
  LIBS qf_sample_upstream)
