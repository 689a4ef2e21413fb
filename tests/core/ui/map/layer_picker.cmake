qf_add_test(core_layer_picker_test SOURCES pickers/layer_picker_test.cpp async_gate.h
  ../../data/services/location/fake_location_platform.h recording_map_surface.cpp
  recording_map_surface.h map_view_model_fixture.cpp map_view_model_fixture.h)
