# GPX files the desktop asks the application to open.
qf_target_units(quillfin_core UNITS desktop_gpx_intake)
