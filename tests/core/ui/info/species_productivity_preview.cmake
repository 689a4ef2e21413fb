qf_add_test(core_species_productivity_preview_test SOURCES species_productivity_preview_test.cpp
  ../map/own_position_fixture.h ../map/async_gate.h ../map/recording_map_surface.cpp
  ../map/recording_map_surface.h ../map/map_view_model_fixture.cpp ../map/map_view_model_fixture.h)
