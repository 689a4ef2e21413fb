# The halo and the square button of the controls laid over the chart.
qf_target_units(quillfin_core UNITS map_button_halo base_control_button)
