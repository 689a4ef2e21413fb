qf_add_test(app_desktop_map_container_test WEBVIEW SOURCES desktop_map_container_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/async_gate.h
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/recording_map_surface.cpp ${CMAKE_SOURCE_DIR}/tests/core/ui/map/recording_map_surface.h
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/map_view_model_fixture.cpp ${CMAKE_SOURCE_DIR}/tests/core/ui/map/map_view_model_fixture.h)
qf_add_test(app_chart_page_call_test APP SOURCES chart_page_call_test.cpp)
