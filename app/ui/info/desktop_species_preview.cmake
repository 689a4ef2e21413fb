# The species preview's map page in a web view.
target_sources(App PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_species_preview.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_species_preview.h)
