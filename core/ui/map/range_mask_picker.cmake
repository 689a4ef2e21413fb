# The range-mask control of the chart, its sliders and the value-to-track maths.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pickers/range_maths.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/range_maths.h
  ${CMAKE_CURRENT_LIST_DIR}/pickers/range_sliders.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/range_sliders.h
  ${CMAKE_CURRENT_LIST_DIR}/pickers/range_mask_picker.cpp ${CMAKE_CURRENT_LIST_DIR}/pickers/range_mask_picker.h)
