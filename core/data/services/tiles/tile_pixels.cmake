qf_target_units(quillfin_core
  UNITS rgba_image habitat_envelope productivity_scoring_service
  FILES tile_colorizer.h
  UNITS color_stops tile_decoder uint16_tile_colorizer colour_maps tile_registries
    terrain_dem_tile_service productivity_sources productivity_tile_service)
