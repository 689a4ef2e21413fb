target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/data_point_result.cpp ${CMAKE_CURRENT_LIST_DIR}/data_point_result.h
  ${CMAKE_CURRENT_LIST_DIR}/raster_layer_catalogue.cpp ${CMAKE_CURRENT_LIST_DIR}/raster_layer_catalogue.h
  ${CMAKE_CURRENT_LIST_DIR}/data_point_value_service.cpp ${CMAKE_CURRENT_LIST_DIR}/data_point_value_service.h
  ${CMAKE_CURRENT_LIST_DIR}/data_availability_service.cpp ${CMAKE_CURRENT_LIST_DIR}/data_availability_service.h
  ${CMAKE_CURRENT_LIST_DIR}/weather_service.cpp ${CMAKE_CURRENT_LIST_DIR}/weather_service.h)
