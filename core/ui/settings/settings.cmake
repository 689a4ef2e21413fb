# The settings tab: the screen, its units, track and geostationary cards, and the marked-points
# and routes sections.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/items_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/items_settings_section.h
  ${CMAKE_CURRENT_LIST_DIR}/marked_points_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/marked_points_settings_section.h
  ${CMAKE_CURRENT_LIST_DIR}/routes_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/routes_settings_section.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/shared_team_account.h)
