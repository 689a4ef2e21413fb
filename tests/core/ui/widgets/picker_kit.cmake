qf_add_test(picker_kit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/picker_kit_test.cpp)
