target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_models/gpx_import_applier.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/gpx_import_applier.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_style_helper.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_style_helper.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/map_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/map_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/map_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/map_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/map_view_model_native.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surface/particle_camera_state.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/particle_camera_state.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/range_mask_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/range_mask_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/reticle_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/reticle_view_model.h)
