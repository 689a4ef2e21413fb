qf_add_test(telemetry_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/telemetry_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/offline_http_client_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/review_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support_email_test.cpp)
target_compile_definitions(telemetry_test PRIVATE
  OTLP_PROTO_DIR="${CMAKE_SOURCE_DIR}/core/data/services/app")
