target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/account_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/account_view_model.h)
