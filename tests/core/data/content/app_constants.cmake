qf_add_test(app_constants_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_constants_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/date_picker_config_test.cpp)
