target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/shared_pending.h
  ${CMAKE_CURRENT_LIST_DIR}/upstream_allow_list.cpp ${CMAKE_CURRENT_LIST_DIR}/upstream_allow_list.h
  ${CMAKE_CURRENT_LIST_DIR}/http_request_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/http_request_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/loopback_http_server.cpp ${CMAKE_CURRENT_LIST_DIR}/loopback_http_server.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_cache_store.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_cache_store.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_disk_cache.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_disk_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_server.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_server.h
  ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_service.cpp ${CMAKE_CURRENT_LIST_DIR}/tile_proxy_service.h)
