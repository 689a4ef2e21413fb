qf_add_test(telemetry_test SOURCES telemetry_service_test.cpp telemetry_export_test.cpp
  offline_http_client_test.cpp review_service_test.cpp support_email_test.cpp)
target_compile_definitions(telemetry_test PRIVATE
  OTLP_PROTO_DIR="${CMAKE_SOURCE_DIR}/core/data/services/app"
  TELEMETRY_CRASHER="$<TARGET_FILE:telemetry_crasher>")

# Ends through the terminate handler, for the crash-report test above.
add_executable(telemetry_crasher ${CMAKE_CURRENT_LIST_DIR}/telemetry_crasher.cpp)
target_link_libraries(telemetry_crasher PRIVATE quillfin_core)
add_dependencies(telemetry_test telemetry_crasher)
