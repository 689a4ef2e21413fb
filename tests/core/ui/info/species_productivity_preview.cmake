qf_add_test(core_species_productivity_preview_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/species_productivity_preview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../map/own_position_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/../map/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/../map/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/../map/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/../map/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/../map/map_view_model_fixture.h)
