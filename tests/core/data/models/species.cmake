qf_add_test(species_test SOURCES species_test.cpp)
