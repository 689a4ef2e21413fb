qf_target_units(quillfin_core
  UNITS tracing telemetry_export telemetry_service review_service support_email
  FILES otlp_trace.proto)
# The store-review prompt exists only where the platform has one.
qf_target_units(quillfin_core FILES review_prompt_unavailable.cpp)
# Generated as core/data/services/app/otlp_trace.pb.{h,cc} under the generated include root.
set(_qf_otlp_out ${CMAKE_BINARY_DIR}/generated/core/data/services/app)
add_custom_command(
  OUTPUT ${_qf_otlp_out}/otlp_trace.pb.cc ${_qf_otlp_out}/otlp_trace.pb.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qf_otlp_out}
  COMMAND protobuf::protoc --cpp_out=${_qf_otlp_out} -I ${CMAKE_CURRENT_LIST_DIR}
          ${CMAKE_CURRENT_LIST_DIR}/otlp_trace.proto
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/otlp_trace.proto protobuf::protoc
  VERBATIM)
target_sources(quillfin_core PRIVATE ${_qf_otlp_out}/otlp_trace.pb.cc ${_qf_otlp_out}/otlp_trace.pb.h)
