# The chart's view of the AIS vessel table and the sheet of the selected vessel.
qf_target_units(quillfin_core UNITS view_models/ais_view_model controls/vessel_details_sheet)
