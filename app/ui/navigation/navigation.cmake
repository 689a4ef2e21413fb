# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(App UNITS quillfin_app)
