# The chart's button that flies to the own position.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/zoom_to_user_button.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/zoom_to_user_button.h)
