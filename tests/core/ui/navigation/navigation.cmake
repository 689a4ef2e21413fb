qf_add_test(core_main_navigation_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/main_navigation_state_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_navigation_screen_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../map/async_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/../map/recording_map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/../map/recording_map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/main_navigation_fixture.h ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/position_fixes.h
  ${CMAKE_CURRENT_LIST_DIR}/../../data/services/location/fake_location_platform.h)
