qf_add_test(tile_proxy_test SOURCES http_test_client.cpp http_test_client.h test_png.cpp
  tile_proxy_test_fixture.h upstream_allow_list_test.cpp http_request_reader_test.cpp
  tile_disk_cache_test.cpp tile_proxy_server_test.cpp tile_proxy_derived_test.cpp
  tile_proxy_service_test.cpp
  LIBS ZLIB::ZLIB)
