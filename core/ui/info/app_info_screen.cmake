# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(quillfin_core UNITS app_info_screen info_page)
