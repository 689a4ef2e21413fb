qf_add_test(core_map_records_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_records_test.cpp)
