qf_add_test(vessel_data_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/vessel_data_test.cpp)
