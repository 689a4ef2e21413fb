qf_add_test(sheet_kit_test SOURCES sheet_kit_test.cpp)
