qf_add_test(core_reticle_overlay_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/view_models/reticle_formatters_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/reticle_overlay_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h)
