# SPDX-License-Identifier: GPL-3.0-or-later
# Host tool that checks the message catalogues and writes the typed catalogue classes.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/l10n ${CMAKE_CURRENT_BINARY_DIR}/generators/l10n)
