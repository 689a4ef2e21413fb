# The ship instruments settings: sources, scan, priority lists and one card per source.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/instruments_settings_section.cpp ${CMAKE_CURRENT_LIST_DIR}/instruments_settings_section.h
  ${CMAKE_CURRENT_LIST_DIR}/instruments_source_card.cpp ${CMAKE_CURRENT_LIST_DIR}/instruments_source_card.h)
