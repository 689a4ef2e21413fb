# The selected marked point's sheet over the chart and its distance line.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_models/point_details_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/point_details_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/point_details_sheet.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/point_details_sheet.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/sheet_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/sheet_icons.h)
