target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fish_id.cpp ${CMAKE_CURRENT_LIST_DIR}/fish_id.h
  ${CMAKE_CURRENT_LIST_DIR}/fish_base_data.cpp ${CMAKE_CURRENT_LIST_DIR}/fish_base_data.h
  ${CMAKE_CURRENT_LIST_DIR}/species_range.cpp ${CMAKE_CURRENT_LIST_DIR}/species_range.h)
