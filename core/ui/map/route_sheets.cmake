# The route builder's bar and the selected route's bar over the chart.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/route_sheets.cpp ${CMAKE_CURRENT_LIST_DIR}/controls/route_sheets.h)
