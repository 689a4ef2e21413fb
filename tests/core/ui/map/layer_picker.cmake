qf_add_test(core_layer_picker_test SOURCES pickers/layer_picker_test.cpp
  ../../data/services/location/fake_location_platform.h LIBS qf_map_test_fixture)
