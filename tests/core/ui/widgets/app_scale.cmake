qf_add_test(app_scale_test SOURCES app_scale_test.cpp)
