# GPX files the desktop asks the application to open.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_gpx_intake.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_gpx_intake.h)
