# The read-out over the chart: the tabs with position, depth and value, and the pointer's crosshairs.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_models/reticle_formatters.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/reticle_formatters.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/reticle_overlay.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/reticle_overlay.h)
