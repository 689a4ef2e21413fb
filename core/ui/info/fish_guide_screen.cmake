# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fish_guide_screen.cpp ${CMAKE_CURRENT_LIST_DIR}/fish_guide_screen.h
  ${CMAKE_CURRENT_LIST_DIR}/species_map_transition.h)
