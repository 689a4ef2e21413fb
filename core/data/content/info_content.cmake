# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fish_data.cpp ${CMAKE_CURRENT_LIST_DIR}/fish_data.h
  ${CMAKE_CURRENT_LIST_DIR}/faq_data.cpp ${CMAKE_CURRENT_LIST_DIR}/faq_data.h)
