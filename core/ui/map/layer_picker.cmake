# The layer control of the chart: its tab among the picker triggers and its panel of data types
# and sources.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pickers/layer_picker.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/layer_picker.h)
