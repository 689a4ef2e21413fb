target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cloud_errors.h
  ${CMAKE_CURRENT_LIST_DIR}/identity_answers.cpp ${CMAKE_CURRENT_LIST_DIR}/identity_answers.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_service.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_service.h)
