qf_target_units(quillfin_core
  FILES shared_pending.h
  UNITS upstream_allow_list http_request_reader loopback_http_server tile_cache_store
    tile_disk_cache tile_proxy_server tile_proxy_service)
