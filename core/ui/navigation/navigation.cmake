# The main navigation screen: the chart-level state, the drawer and its tabs.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/main_navigation_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/main_navigation_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/main_navigation_state.cpp ${CMAKE_CURRENT_LIST_DIR}/main_navigation_state.h
  ${CMAKE_CURRENT_LIST_DIR}/navigation_drawer.cpp ${CMAKE_CURRENT_LIST_DIR}/navigation_drawer.h
  ${CMAKE_CURRENT_LIST_DIR}/navigation_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/navigation_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/vessel_map_builder.cpp ${CMAKE_CURRENT_LIST_DIR}/vessel_map_builder.h)
