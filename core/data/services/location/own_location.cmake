target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/position_fix.cpp ${CMAKE_CURRENT_LIST_DIR}/position_fix.h
  ${CMAKE_CURRENT_LIST_DIR}/position_stream.cpp ${CMAKE_CURRENT_LIST_DIR}/position_stream.h
  ${CMAKE_CURRENT_LIST_DIR}/location_platform.cpp ${CMAKE_CURRENT_LIST_DIR}/location_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_location_platform.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_location_platform.h
  ${CMAKE_CURRENT_LIST_DIR}/own_location_service.cpp ${CMAKE_CURRENT_LIST_DIR}/own_location_service.h)
