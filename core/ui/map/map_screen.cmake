# The chart screen: the chart view, the controls stacked over it, the loading bar and the credits.
qf_target_units(quillfin_core
  UNITS controls/attribution_overlay surface/desktop_map_hover_scope
    controls/layer_loading_indicator map_container map_screen)
