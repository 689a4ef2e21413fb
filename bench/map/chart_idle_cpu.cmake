# chart_idle_cpu: idle CPU of the chart page with one layer at one zoom (run idle_cpu.sh).
add_executable(chart_idle_cpu ${CMAKE_CURRENT_LIST_DIR}/chart_idle_cpu.cpp)
qf_target_settings(chart_idle_cpu)
target_include_directories(chart_idle_cpu PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(chart_idle_cpu PRIVATE QF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(chart_idle_cpu PRIVATE App qf_test_support Qt6::WebEngineWidgets)
set_target_properties(chart_idle_cpu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
