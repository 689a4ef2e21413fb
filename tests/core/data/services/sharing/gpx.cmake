qf_add_test(core_gpx_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gpx_exporter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gpx_importer_test.cpp)
