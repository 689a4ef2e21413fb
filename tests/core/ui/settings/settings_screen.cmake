# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(core_settings_screen_test SOURCES settings_screen_test.cpp LIBS qf_map_test_fixture)
