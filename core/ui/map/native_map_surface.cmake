# The map surface over a native map SDK, written against our own controller interface.
qf_target_units(quillfin_core
  UNITS surface/native_map_controller surface/mapbox_map_surface surface/native_base_map)
