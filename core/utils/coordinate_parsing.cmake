target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/coordinate_parsing.cpp ${CMAKE_CURRENT_LIST_DIR}/coordinate_parsing.h)
