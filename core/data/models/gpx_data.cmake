qf_target_units(quillfin_core FILES gpx_data.h)
