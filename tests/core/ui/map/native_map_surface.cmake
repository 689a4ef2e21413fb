qf_add_test(core_mapbox_map_surface_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/surface/mapbox_map_surface_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface/native_map_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_models/native_reticle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_native_map.h ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h)
