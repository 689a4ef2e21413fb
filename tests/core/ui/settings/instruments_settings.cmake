# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(core_instruments_settings_test SOURCES instruments_settings_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/location/fake_location_platform.h)
