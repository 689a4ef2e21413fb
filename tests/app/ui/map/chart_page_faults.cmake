qf_add_test(app_chart_page_input_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_page_input_test.cpp)
qf_add_test(app_chart_key_focus_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_key_focus_test.cpp)

# The particle block's frame loop, stepping and placement under node's own test runner.
if(QF_NODE)
  add_test(NAME chart_page_particle_loop_node_test
    COMMAND ${QF_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/chart_page_particle_loop.test.mjs)
  set_tests_properties(chart_page_particle_loop_node_test PROPERTIES LABELS unit
    ENVIRONMENT "QF_PAGE_DIR=${CMAKE_SOURCE_DIR}/app/ui/map/page")
endif()
