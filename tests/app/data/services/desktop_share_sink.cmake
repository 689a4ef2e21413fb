qf_add_test(app_desktop_share_sink_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_share_sink_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/sharing/share_outcome.h)
