# The confirm and input dialogs and the inline coordinate editor.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_dialogs.cpp ${CMAKE_CURRENT_LIST_DIR}/app_dialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/editable_coordinate_text.cpp ${CMAKE_CURRENT_LIST_DIR}/editable_coordinate_text.h)
