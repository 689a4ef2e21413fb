# The date control of the chart: its tab among the picker triggers and its drawer of date slots.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pickers/date_picker.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/date_picker.h)
