target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_codec.cpp ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_codec.h
  ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_data_service.cpp ${CMAKE_CURRENT_LIST_DIR}/breadcrumb_data_service.h)
