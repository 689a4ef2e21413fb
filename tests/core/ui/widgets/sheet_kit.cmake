qf_add_test(sheet_kit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_kit_test.cpp)
