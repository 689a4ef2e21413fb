# Short messages at the bottom of the window that go by themselves.
qf_target_units(quillfin_core UNITS transient_message)
