# SPDX-License-Identifier: GPL-3.0-or-later
qf_target_units(quillfin_core FILES faq_item.h)
