# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(quillfin_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/faq_item.h)
