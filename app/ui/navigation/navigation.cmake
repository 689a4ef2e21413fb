# SPDX-License-Identifier: GPL-3.0-or-later
target_sources(App PRIVATE ${CMAKE_CURRENT_LIST_DIR}/quillfin_app.cpp ${CMAKE_CURRENT_LIST_DIR}/quillfin_app.h)
