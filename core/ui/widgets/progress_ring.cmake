# The kit's indeterminate progress ring.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/progress_ring.cpp ${CMAKE_CURRENT_LIST_DIR}/progress_ring.h)
