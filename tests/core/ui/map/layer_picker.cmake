qf_add_test(core_layer_picker_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pickers/layer_picker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/../../data/services/location/fake_location_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h)
