# The first-launch disclaimer: the stored acknowledgement and the card over the chart.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/disclaimer_overlay.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/disclaimer_overlay.h
  ${CMAKE_CURRENT_LIST_DIR}/view_models/disclaimer_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/view_models/disclaimer_view_model.h)
