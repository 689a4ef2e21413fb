qf_add_test(app_desktop_share_sink_test APP SOURCES desktop_share_sink_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/sharing/share_outcome.h)
