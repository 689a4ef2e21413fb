# The first-launch disclaimer: the stored acknowledgement and the card over the chart.
qf_target_units(quillfin_core UNITS controls/disclaimer_overlay view_models/disclaimer_view_model)
