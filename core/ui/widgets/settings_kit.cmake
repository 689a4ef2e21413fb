# The settings kit: buttons, menu button, text field, switch, card, expandable, identity row and
# the row builders every settings section is made of.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/outside_press_watcher.cpp ${CMAKE_CURRENT_LIST_DIR}/outside_press_watcher.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_button.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_button.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_menu_button.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_menu_button.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_text_field.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_text_field.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_switch.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_switch.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_expandable.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_expandable.h
  ${CMAKE_CURRENT_LIST_DIR}/settings_rows.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_rows.h)
