target_sources(App PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/loopback_request_interceptor.cpp ${CMAKE_CURRENT_LIST_DIR}/loopback_request_interceptor.h)
