qf_add_test(gpx_tool_test SOURCES gpx_tool_test.cpp)
add_dependencies(gpx_tool_test gpx-tool)
target_compile_definitions(gpx_tool_test PRIVATE GPX_TOOL_EXE="$<TARGET_FILE:gpx-tool>")
