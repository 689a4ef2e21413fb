# The heads-up display over the chart, its view model and its map button.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/heads_up_display.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/heads_up_display.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/heads_up_display_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/heads_up_display_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_heads_up_display_button.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/toggle_heads_up_display_button.h)
