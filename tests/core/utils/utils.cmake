qf_add_test(core_utils_test SOURCES number_text_test.cpp ordered_json_test.cpp
  query_decode_test.cpp geo_test.cpp value_notifier_test.cpp key_value_store_test.cpp
  method_channel_test.cpp clock_test.cpp)
add_dependencies(core_utils_test kv_store_writer)
target_compile_definitions(core_utils_test PRIVATE KV_STORE_WRITER="$<TARGET_FILE:kv_store_writer>")
