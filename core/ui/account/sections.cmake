target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/account_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/account_icons.h ${CMAKE_CURRENT_LIST_DIR}/dialog_closed.h
  ${CMAKE_CURRENT_LIST_DIR}/closing_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/closing_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/team_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/team_settings_section.h
  ${CMAKE_CURRENT_LIST_DIR}/account_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/account_settings_section.h)
