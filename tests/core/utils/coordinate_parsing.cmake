qf_add_test(coordinate_parsing_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/coordinate_parsing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rate_limiter_test.cpp)
