qf_add_test(sample_upstream_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_upstream_test.cpp LIBS qf_sample_upstream)
qf_add_test(sample_upstream_chart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_upstream_chart_test.cpp
  WEBVIEW LIBS qf_sample_upstream)
