qf_add_test(core_map_view_model_flows_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/map_view_model_flows_test.cpp)
