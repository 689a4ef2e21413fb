# The layer control of the chart: its tab among the picker triggers and its panel of data types
# and sources.
qf_target_units(quillfin_core UNITS pickers/layer_picker)
