# The halo and the square button of the controls laid over the chart.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/map_button_halo.cpp ${CMAKE_CURRENT_LIST_DIR}/map_button_halo.h
  ${CMAKE_CURRENT_LIST_DIR}/base_control_button.cpp ${CMAKE_CURRENT_LIST_DIR}/base_control_button.h)
