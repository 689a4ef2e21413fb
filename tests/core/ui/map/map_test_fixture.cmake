# The recording map surface and the map view model fixture, built once for every chart test.
add_library(qf_map_test_fixture STATIC)
qf_target_units(qf_map_test_fixture UNITS recording_map_surface map_view_model_fixture FILES async_gate.h)
qf_target_settings(qf_map_test_fixture)
target_include_directories(qf_map_test_fixture PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(qf_map_test_fixture PUBLIC qf_test_support qf_core_interface GTest::gtest Qt6::Test)
