# The chart's 3D button and the reticle toggle's place in the stack.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/chart_edge_button.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/chart_edge_button.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_3d_button.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_3d_button.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_reticle_button.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_reticle_button.h)
