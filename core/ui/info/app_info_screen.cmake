# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_info_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/app_info_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/info_page.cpp ${CMAKE_CURRENT_LIST_DIR}/info_page.h)
