# The chart screen: the chart view, the controls stacked over it, the loading bar and the credits.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/attribution_overlay.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/attribution_overlay.h
  ${CMAKE_CURRENT_LIST_DIR}/surface/desktop_map_hover_scope.cpp ${CMAKE_CURRENT_LIST_DIR}/surface/desktop_map_hover_scope.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/layer_loading_indicator.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/layer_loading_indicator.h
  ${CMAKE_CURRENT_LIST_DIR}/map_container.cpp ${CMAKE_CURRENT_LIST_DIR}/map_container.h
  ${CMAKE_CURRENT_LIST_DIR}/map_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/map_screen.h)
