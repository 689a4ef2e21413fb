qf_add_test(core_heads_up_display_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/controls/heads_up_display_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/zoom_to_user_button_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_position_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.cpp ${CMAKE_CURRENT_LIST_DIR}/map_view_model_fixture.h)
