qf_add_test(core_marked_points_view_models_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/view_models/annotation_view_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_models/route_view_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface/great_circle_feature_test.cpp)
