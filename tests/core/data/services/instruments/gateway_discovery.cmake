qf_add_test(ais_discovery_service_test SOURCES
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/fake_location_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/loopback_ports.h
  ${CMAKE_CURRENT_LIST_DIR}/ais_discovery_service_test.cpp)
