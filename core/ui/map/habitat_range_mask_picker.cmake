# The range-mask picker's habitat form for a species' suitability layer.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pickers/habitat_range_mask_picker.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/habitat_range_mask_picker.h)
