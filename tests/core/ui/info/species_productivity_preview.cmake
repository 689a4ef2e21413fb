qf_add_test(core_species_productivity_preview_test SOURCES species_productivity_preview_test.cpp
  ../map/own_position_fixture.h LIBS qf_map_test_fixture)
