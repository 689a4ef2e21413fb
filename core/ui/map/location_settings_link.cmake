# Where the desktop lets the user turn location on; one source per platform.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls/location_settings_link.h ${CMAKE_CURRENT_LIST_DIR}/controls/location_settings_link_common.cpp)
if(APPLE)
  target_sources(quillfin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/controls/location_settings_link_macos.cpp)
else()
  target_sources(quillfin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/controls/location_settings_link_linux.cpp)
endif()
