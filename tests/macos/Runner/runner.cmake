qf_add_test(runner_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_delegate_test.cpp ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_guard_test.cpp LIBS qf_runner)
