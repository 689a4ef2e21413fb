qf_add_test(species_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/species_test.cpp)
