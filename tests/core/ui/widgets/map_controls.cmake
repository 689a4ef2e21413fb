qf_add_test(map_controls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_controls_test.cpp)
qf_add_test(map_controls_webview_test WEBVIEW SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_controls_webview_test.cpp)
