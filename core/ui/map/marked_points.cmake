target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_models/annotation_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/annotation_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/great_circle_feature.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/great_circle_feature.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/route_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/route_view_model.h)
