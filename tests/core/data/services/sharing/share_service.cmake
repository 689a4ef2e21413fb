qf_add_test(core_share_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/share_outcome.h)
