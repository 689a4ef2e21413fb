qf_target_units(quillfin_core FILES recorded_track.h)
