# The fish guide's productivity preview of one species.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/species_productivity_preview.cpp ${CMAKE_CURRENT_LIST_DIR}/species_productivity_preview.h)
