target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/vessel_data.cpp ${CMAKE_CURRENT_LIST_DIR}/vessel_data.h)
