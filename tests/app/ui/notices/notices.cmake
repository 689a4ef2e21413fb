# SPDX-License-Identifier: GPL-3.0-or-later
qf_add_test(desktop_notices_test SOURCES store_recovered_notice_test.cpp APP)
