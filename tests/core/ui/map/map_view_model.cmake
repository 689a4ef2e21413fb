qf_add_test(core_map_view_model_test SOURCES async_gate.h recording_map_surface.cpp
  recording_map_surface.h map_view_model_fixture.cpp map_view_model_fixture.h
  surface/map_style_helper_test.cpp view_models/range_mask_view_model_test.cpp
  view_models/reticle_view_model_test.cpp view_models/map_view_model_test.cpp
  view_models/gpx_import_applier_test.cpp)
