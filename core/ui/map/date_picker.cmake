# The date control of the chart: its tab among the picker triggers and its drawer of date slots.
qf_target_units(quillfin_core UNITS pickers/date_picker)
