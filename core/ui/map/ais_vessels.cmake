# The chart's view of the AIS vessel table and the sheet of the selected vessel.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/view_models/ais_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/ais_view_model.h
  ${CMAKE_CURRENT_LIST_DIR}/controls/vessel_details_sheet.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/vessel_details_sheet.h)
