# The chart's 3D button and the reticle toggle's place in the stack.
qf_target_units(quillfin_core
  UNITS controls/chart_edge_button controls/toggle_3d_button controls/toggle_reticle_button)
