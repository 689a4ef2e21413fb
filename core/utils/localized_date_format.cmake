# Dates written for the reader's locale, through ICU.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/localized_date_format.cpp ${CMAKE_CURRENT_LIST_DIR}/localized_date_format.h)
