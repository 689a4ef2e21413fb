# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(desktop_app_info_screen_test SOURCES app_info_screen_test.cpp APP)
