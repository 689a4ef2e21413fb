qf_add_test(runner_test APP SOURCES app_delegate_test.cpp main_window_test.cpp
  single_instance_guard_test.cpp LIBS qf_runner)
