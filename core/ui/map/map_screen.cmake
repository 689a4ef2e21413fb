# The chart screen: the chart view, the controls stacked over it, the loading bar and the credits.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attribution_overlay.cpp ${CMAKE_CURRENT_LIST_DIR}/attribution_overlay.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_map_hover_scope.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_map_hover_scope.h
  ${CMAKE_CURRENT_LIST_DIR}/layer_loading_indicator.cpp ${CMAKE_CURRENT_LIST_DIR}/layer_loading_indicator.h
  ${CMAKE_CURRENT_LIST_DIR}/map_container.cpp ${CMAKE_CURRENT_LIST_DIR}/map_container.h
  ${CMAKE_CURRENT_LIST_DIR}/map_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/map_screen.h)
