# The bottom sheet kit: the dismissible sheet and its rules, the standard header and the pieces
# that fill a sheet.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sheet_behaviour.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_behaviour.h
  ${CMAKE_CURRENT_LIST_DIR}/dismissible_bottom_sheet.cpp ${CMAKE_CURRENT_LIST_DIR}/dismissible_bottom_sheet.h
  ${CMAKE_CURRENT_LIST_DIR}/sheet_header.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_header.h
  ${CMAKE_CURRENT_LIST_DIR}/sheet_parts.cpp ${CMAKE_CURRENT_LIST_DIR}/sheet_parts.h)
