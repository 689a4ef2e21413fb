qf_add_test(tile_proxy_tool_test SOURCES tile_proxy_tool_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/tiles/http_test_client.cpp)
add_dependencies(tile_proxy_tool_test tile-proxy)
target_compile_definitions(tile_proxy_tool_test PRIVATE TILE_PROXY_EXE="$<TARGET_FILE:tile-proxy>")
