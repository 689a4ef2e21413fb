# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(quillfin_core UNITS fish_data faq_data)
