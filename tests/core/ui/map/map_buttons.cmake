qf_add_test(core_map_buttons_test SOURCES controls/map_buttons_test.cpp async_gate.h
  recording_map_surface.cpp recording_map_surface.h map_view_model_fixture.cpp
  map_view_model_fixture.h)
