# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(App UNITS app_info_screen)
