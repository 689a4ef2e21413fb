qf_add_test(picker_kit_test SOURCES picker_kit_test.cpp)
