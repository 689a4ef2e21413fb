qf_add_test(core_mapbox_map_surface_test SOURCES surface/mapbox_map_surface_test.cpp
  surface/native_map_path_test.cpp view_models/native_reticle_test.cpp fake_native_map.h
  LIBS qf_map_test_fixture)
