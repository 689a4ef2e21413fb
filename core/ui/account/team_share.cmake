target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/team_share_service.cpp ${CMAKE_CURRENT_LIST_DIR}/team_share_service.h)
