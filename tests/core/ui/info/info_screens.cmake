# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(app_info_screen_test SOURCES app_info_screen_test.cpp)
qf_add_test(fish_guide_screen_test SOURCES fish_guide_screen_test.cpp)
qf_add_test(info_gallery_test SOURCES info_gallery_test.cpp)
qf_add_test(info_page_faults_test SOURCES info_page_faults_test.cpp)
