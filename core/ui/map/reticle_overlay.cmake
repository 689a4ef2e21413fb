# The read-out over the chart: the tabs with position, depth and value, and the pointer's crosshairs.
qf_target_units(quillfin_core UNITS view_models/reticle_formatters controls/reticle_overlay)
