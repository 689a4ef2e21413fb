target_sources(App PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_share_sink.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_share_sink.h)
