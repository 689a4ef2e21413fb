qf_add_test(core_main_navigation_test SOURCES main_navigation_state_test.cpp
  main_navigation_screen_test.cpp main_navigation_fixture.h
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/position_fixes.h
  ../../data/services/location/fake_location_platform.h
  LIBS qf_map_test_fixture)
