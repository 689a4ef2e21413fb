# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(quillfin_core UNITS fish_guide_screen FILES species_map_transition.h)
