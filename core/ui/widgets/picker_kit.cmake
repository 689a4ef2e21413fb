# The buttons, tabs and rail that the pickers at the chart's right edge are built from.
qf_target_units(quillfin_core UNITS picker_kit)
