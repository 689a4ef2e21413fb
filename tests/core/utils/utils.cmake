qf_add_test(core_utils_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/number_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ordered_json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_decode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/geo_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_notifier_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_value_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/method_channel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp)
add_dependencies(core_utils_test kv_store_writer)
target_compile_definitions(core_utils_test PRIVATE KV_STORE_WRITER="$<TARGET_FILE:kv_store_writer>")
