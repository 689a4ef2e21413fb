qf_add_test(core_point_details_sheet_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/controls/point_details_sheet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_position_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h
  LIBS qf_sample_upstream)
