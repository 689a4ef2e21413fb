qf_add_test(app_desktop_map_html_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_map_html_test.cpp)
qf_add_test(app_chart_page_test WEBVIEW SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_page_test.cpp LIBS PkgConfig::SPNG)

# The page script's pure parts under node's own test runner.
find_program(QF_NODE node)
if(QF_NODE)
  add_test(NAME chart_page_particles_node_test
    COMMAND ${QF_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/chart_page_particles.test.mjs)
  set_tests_properties(chart_page_particles_node_test PROPERTIES LABELS unit
    ENVIRONMENT "QF_PAGE_DIR=${CMAKE_SOURCE_DIR}/app/ui/map/page")
endif()
