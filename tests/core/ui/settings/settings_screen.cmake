# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(core_settings_screen_test SOURCES settings_screen_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/async_gate.h
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/recording_map_surface.cpp ${CMAKE_SOURCE_DIR}/tests/core/ui/map/recording_map_surface.h
  ${CMAKE_SOURCE_DIR}/tests/core/ui/map/map_view_model_fixture.cpp ${CMAKE_SOURCE_DIR}/tests/core/ui/map/map_view_model_fixture.h)
