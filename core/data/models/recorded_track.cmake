target_sources(quillfin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/recorded_track.h)
