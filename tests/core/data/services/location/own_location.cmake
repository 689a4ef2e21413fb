qf_add_test(own_location_service_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_location_platform.h ${CMAKE_CURRENT_LIST_DIR}/position_fixes.h
  ${CMAKE_CURRENT_LIST_DIR}/own_location_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_location_platform_test.cpp)
