target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_constants.cpp ${CMAKE_CURRENT_LIST_DIR}/app_constants.h
  ${CMAKE_CURRENT_LIST_DIR}/date_picker_config.cpp ${CMAKE_CURRENT_LIST_DIR}/date_picker_config.h)
