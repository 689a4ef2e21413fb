qf_add_test(tile_proxy_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/http_test_client.cpp ${CMAKE_CURRENT_LIST_DIR}/http_test_client.h
  ${CMAKE_CURRENT_LIST_DIR}/test_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_test_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/upstream_allow_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_request_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_disk_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_server_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_derived_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_service_test.cpp
  LIBS ZLIB::ZLIB)
