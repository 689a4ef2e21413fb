qf_add_test(core_heads_up_display_test SOURCES controls/heads_up_display_test.cpp
  controls/zoom_to_user_button_test.cpp own_position_fixture.h async_gate.h
  recording_map_surface.cpp recording_map_surface.h map_view_model_fixture.cpp
  map_view_model_fixture.h)
