qf_add_test(layout_kit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_kit_test.cpp)
