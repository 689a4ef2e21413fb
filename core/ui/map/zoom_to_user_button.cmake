# The chart's button that flies to the own position.
qf_target_units(quillfin_core UNITS controls/zoom_to_user_button)
