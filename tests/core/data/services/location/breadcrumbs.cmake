qf_add_test(breadcrumb_data_service_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_data_service_test.cpp)
