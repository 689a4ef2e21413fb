# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(core_ais_vessels_test SOURCES view_models/ais_vessels_test.cpp)
