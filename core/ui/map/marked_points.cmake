target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/annotation_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/annotation_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/great_circle_feature.cpp ${CMAKE_CURRENT_LIST_DIR}/great_circle_feature.h
  ${CMAKE_CURRENT_LIST_DIR}/route_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/route_view_model.h)
