target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_exchange.cpp ${CMAKE_CURRENT_LIST_DIR}/http_exchange.h)
