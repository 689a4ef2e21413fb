qf_add_test(layer_catalogue_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/raster_layer_catalogue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_point_value_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_availability_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/weather_service_test.cpp)
