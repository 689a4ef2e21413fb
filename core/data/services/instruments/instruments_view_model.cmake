target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/instruments_view_model.cpp ${CMAKE_CURRENT_LIST_DIR}/instruments_view_model.h)
