qf_add_test(ais_discovery_service_test SOURCES
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/fake_location_platform.h
  loopback_ports.h ais_discovery_service_test.cpp)
