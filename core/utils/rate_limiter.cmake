target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rate_limiter.cpp ${CMAKE_CURRENT_LIST_DIR}/rate_limiter.h)
