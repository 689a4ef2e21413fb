# The buttons, tabs and rail that the pickers at the chart's right edge are built from.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/picker_kit.cpp ${CMAKE_CURRENT_LIST_DIR}/picker_kit.h)
