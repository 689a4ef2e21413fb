qf_add_test(core_info_content_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/info_content_test.cpp)
