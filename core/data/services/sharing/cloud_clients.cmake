target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cloud_errors.h
  ${CMAKE_CURRENT_LIST_DIR}/identity_answers.cpp ${CMAKE_CURRENT_LIST_DIR}/identity_answers.h
  ${CMAKE_CURRENT_LIST_DIR}/auth_service.cpp ${CMAKE_CURRENT_LIST_DIR}/auth_service.h
  ${CMAKE_CURRENT_LIST_DIR}/backend_records.cpp ${CMAKE_CURRENT_LIST_DIR}/backend_records.h
  ${CMAKE_CURRENT_LIST_DIR}/backend_api_client.cpp ${CMAKE_CURRENT_LIST_DIR}/backend_api_client.h)
