# The kit's indeterminate progress ring.
qf_target_units(quillfin_core UNITS progress_ring)
