qf_target_units(quillfin_core
  UNITS view_models/gpx_import_applier surface/map_style_helper surface/map_surface
    view_models/map_view_model
  FILES view_models/map_view_model_native.cpp
  UNITS surface/particle_camera_state view_models/range_mask_view_model
    view_models/reticle_view_model)
