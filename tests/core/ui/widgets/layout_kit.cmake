qf_add_test(layout_kit_test SOURCES layout_kit_test.cpp)
