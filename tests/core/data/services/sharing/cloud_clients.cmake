qf_add_test(cloud_clients_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/identity_answers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_api_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cloud_test_support.h ${CMAKE_CURRENT_LIST_DIR}/signed_in_fixture.h)
