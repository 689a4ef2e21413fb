qf_target_units(quillfin_core
  UNITS surface/map_basemap_config
  FILES surface/map_json_literal.h
  UNITS surface/map_layer_ids surface/map_overlay_expressions surface/map_particle_config)
