qf_add_test(app_scale_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_scale_test.cpp)
