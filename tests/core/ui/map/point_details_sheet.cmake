qf_add_test(core_point_details_sheet_test SOURCES controls/point_details_sheet_test.cpp
  own_position_fixture.h async_gate.h recording_map_surface.cpp recording_map_surface.h
  map_view_model_fixture.cpp map_view_model_fixture.h
  LIBS qf_sample_upstream)
