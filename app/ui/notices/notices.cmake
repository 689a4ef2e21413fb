# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(App PRIVATE ${CMAKE_CURRENT_LIST_DIR}/store_recovered_notice.cpp ${CMAKE_CURRENT_LIST_DIR}/store_recovered_notice.h)
