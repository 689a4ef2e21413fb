# Where the desktop lets the user turn location on; one source per platform.
qf_target_units(quillfin_core
  FILES controls/location_settings_link.h controls/location_settings_link_common.cpp)
if(APPLE)
  qf_target_units(quillfin_core FILES controls/location_settings_link_macos.cpp)
else()
  qf_target_units(quillfin_core FILES controls/location_settings_link_linux.cpp)
endif()
