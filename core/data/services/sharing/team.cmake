target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/device_id_service.cpp ${CMAKE_CURRENT_LIST_DIR}/device_id_service.h
  ${CMAKE_CURRENT_LIST_DIR}/membership_service.cpp ${CMAKE_CURRENT_LIST_DIR}/membership_service.h
  ${CMAKE_CURRENT_LIST_DIR}/team_share_state.cpp ${CMAKE_CURRENT_LIST_DIR}/team_share_state.h)
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/team_events_service.cpp ${CMAKE_CURRENT_LIST_DIR}/team_events_service.h)
