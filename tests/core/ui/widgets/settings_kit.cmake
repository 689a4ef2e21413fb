qf_add_test(settings_kit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_kit_test.cpp)
