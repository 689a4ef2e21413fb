qf_target_units(App UNITS desktop_share_sink)
