qf_add_test(app_chart_page_input_test APP SOURCES chart_page_input_test.cpp)
qf_add_test(app_chart_key_focus_test APP SOURCES chart_key_focus_test.cpp)

# The particle block's frame loop, stepping and placement.
qf_add_page_script_test(chart_page_particle_loop_node_test chart_page_particle_loop.test.mjs)

# WebRTC of a page, inside a network namespace of the test's own (root only; skipped otherwise).
add_executable(app_chart_page_webrtc_test ${CMAKE_CURRENT_LIST_DIR}/chart_page_webrtc_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/webview_util.cpp ${CMAKE_SOURCE_DIR}/tests/support/webview_util.h)
qf_target_settings(app_chart_page_webrtc_test)
target_include_directories(app_chart_page_webrtc_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(app_chart_page_webrtc_test PRIVATE qf_test_support App GTest::gtest Qt6::Test
  Qt6::WebEngineWidgets)
add_test(NAME app_chart_page_webrtc_test
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/in_network_namespace.sh $<TARGET_FILE:app_chart_page_webrtc_test>)
set_tests_properties(app_chart_page_webrtc_test PROPERTIES LABELS webview SKIP_RETURN_CODE 77 TIMEOUT 300)

qf_add_test(app_chart_page_rebuild_test WEBVIEW SOURCES chart_page_rebuild_test.cpp
  LIBS qf_map_test_fixture)
